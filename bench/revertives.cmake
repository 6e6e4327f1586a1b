# Revertives to the CSI client stand-in beside a bare bus round trip.
add_executable(bench_revertives ${CMAKE_CURRENT_LIST_DIR}/revertives.cpp)
target_link_libraries(bench_revertives PRIVATE zv_csi)
target_compile_definitions(bench_revertives PRIVATE CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>")
add_dependencies(bench_revertives csi-standin)
if(ZV_TESTS)
  # A quick smoke run with a tiny count; the figures come from a full run.
  add_test(NAME bench_revertives_smoke COMMAND bench_revertives 16)
  set_tests_properties(bench_revertives_smoke PROPERTIES TIMEOUT 60)
endif()
