# Revertives to the CSI client stand-in beside a bare SendMessageA round trip,
# on Linux over the bus, on Windows (and under Wine) with user32's messages.
# The Windows build's program also gives the driver benchmarks under Wine
# their floors (--floor).
add_executable(bench_revertives ${CMAKE_CURRENT_LIST_DIR}/revertives.cpp)
target_link_libraries(bench_revertives PRIVATE zv_csi)
if(WIN32)
  # The stand-in is found from this program's folder, so that it runs the
  # same from the build tree under Wine and on Windows.
  get_target_property(_zv_standin_dir csi-standin BINARY_DIR)
  file(RELATIVE_PATH _zv_standin_rel ${CMAKE_CURRENT_BINARY_DIR} ${_zv_standin_dir})
  string(REPLACE "/" "\\\\" _zv_standin_rel "${_zv_standin_rel}")
  target_compile_definitions(bench_revertives PRIVATE STANDIN_DIR="${_zv_standin_rel}")
else()
  target_compile_definitions(bench_revertives PRIVATE CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>")
endif()
add_dependencies(bench_revertives csi-standin)
if(ZV_TESTS)
  # A quick smoke run with a tiny count; the figures come from a full run.
  add_test(NAME bench_revertives_smoke COMMAND bench_revertives 16)
  set_tests_properties(bench_revertives_smoke PROPERTIES TIMEOUT 60)
  if(WIN32)
    # Its announce is broadcast to every top-level window of the session:
    # another test's CSI client stand-in would answer it.
    set_tests_properties(bench_revertives_smoke PROPERTIES RESOURCE_LOCK win_csi_client)
  endif()
endif()
