# The two tools as Windows programs, run by the Windows build's ctest (under
# Wine, the cross build's emulator; the stand-in's window needs a display,
# as under xvfb-run): mixer-sim over WinSock and csi-standin among real
# windows. The Linux build tests the same tools through mixer_sim_tests and
# csi_standin_tests.
if(WIN32)
  # The tools are found next to the test program's folder, so that the
  # test runs the same from the build tree under Wine and on Windows.
  get_target_property(_zv_tools_dir csi-standin BINARY_DIR)
  file(RELATIVE_PATH _zv_tools_rel ${CMAKE_CURRENT_BINARY_DIR} ${_zv_tools_dir})
  string(REPLACE "/" "\\\\" _zv_tools_rel "${_zv_tools_rel}")
  add_executable(tools_win_tests ${CMAKE_CURRENT_LIST_DIR}/tools_win/tools_win_test.cpp)
  target_link_libraries(tools_win_tests PRIVATE zv_csi ws2_32 GTest::gtest_main)
  target_compile_definitions(tools_win_tests PRIVATE TOOLS_DIR="${_zv_tools_rel}")
  add_dependencies(tools_win_tests csi-standin mixer-sim)
  gtest_discover_tests(tools_win_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
