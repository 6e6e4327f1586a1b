# End-to-end tests: the real driver under the tests' X display (scripts/test.sh
# runs ctest under xvfb-run), the CSI client stand-in and the mixer simulator,
# each test on its own temporary prefix, bus and home. Tests that press keys
# on the display share the lock "x_focus".
if(ZV_GUI)
  add_library(zv_e2erig STATIC
    ${CMAKE_CURRENT_LIST_DIR}/e2e/driverrig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/xwindow.cpp)
  target_link_libraries(zv_e2erig PUBLIC zv_testproc GTest::gtest)
  target_compile_definitions(zv_e2erig PRIVATE
    ZELVANOR_PATH="$<TARGET_FILE:zelvanor>"
    MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>"
    CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>")
  add_dependencies(zv_e2erig zelvanor mixer-sim csi-standin)

  foreach(_e2e slots connection window badinput)
    add_executable(e2e_${_e2e} ${CMAKE_CURRENT_LIST_DIR}/e2e/${_e2e}_test.cpp)
    target_link_libraries(e2e_${_e2e} PRIVATE zv_e2erig GTest::gtest_main)
  endforeach()
  gtest_discover_tests(e2e_slots DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
  gtest_discover_tests(e2e_connection DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
  gtest_discover_tests(e2e_badinput DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  gtest_discover_tests(e2e_window DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240
                       RESOURCE_LOCK x_focus)
endif()
