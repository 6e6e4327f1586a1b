# The manifests the three Windows programs carry, read from the built
# programs themselves by the Windows build's ctest (under Wine, the cross
# build's emulator), and handed to the system's own reader as well.
if(WIN32)
  # The programs are found relative to the test program's folder, so that
  # the test runs the same from the build tree under Wine and on Windows.
  set(_zv_manifest_programs "")
  foreach(_zv_program zelvanor csi-standin mixer-sim)
    get_target_property(_zv_dir ${_zv_program} BINARY_DIR)
    file(RELATIVE_PATH _zv_rel ${CMAKE_CURRENT_BINARY_DIR} ${_zv_dir}/${_zv_program}.exe)
    string(REPLACE "/" "\\\\" _zv_rel "${_zv_rel}")
    list(APPEND _zv_manifest_programs "{\"${_zv_program}\", \"${_zv_rel}\"}")
  endforeach()
  string(REPLACE ";" "," _zv_manifest_programs "${_zv_manifest_programs}")
  add_executable(manifest_win_tests ${CMAKE_CURRENT_LIST_DIR}/manifest/manifest_test.cpp)
  target_link_libraries(manifest_win_tests PRIVATE GTest::gtest_main)
  target_compile_definitions(manifest_win_tests PRIVATE
    "ZV_PROGRAMS=${_zv_manifest_programs}")
  add_dependencies(manifest_win_tests zelvanor csi-standin mixer-sim)
  gtest_discover_tests(manifest_win_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
endif()
