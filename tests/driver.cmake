# The driver without its window: a real driver started as the program starts
# it, in a host that records what it shows and fires its timers on demand,
# beside a CSI client in the test process and a mixer on the loopback
# interface. No GUI library and no display. Each test process gets its own
# temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME (tests/common/testenv.h).
add_executable(driver_tests
  ${CMAKE_CURRENT_LIST_DIR}/driver/fakecsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/mixerpeer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/recordinghost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/driverfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/csilink_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/mixer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/logging_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/shutdown_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/tally_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/tsl_test.cpp)
target_link_libraries(driver_tests PRIVATE zv_driver zv_csi zv_mixer zv_tsl zv_platform zv_testenv
                      GTest::gtest_main)
set(_zv_driver_test_properties TIMEOUT 120)
if(WIN32)
  # Windows delivers the driver's announce broadcast to every top-level
  # window of the session: a CSI client stand-in that another test runs
  # meanwhile would answer it.
  list(APPEND _zv_driver_test_properties RESOURCE_LOCK win_csi_client)
endif()
gtest_discover_tests(driver_tests DISCOVERY_TIMEOUT 30 PROPERTIES ${_zv_driver_test_properties})
