# The TSL UMD output: its encoders against the published byte layouts, its
# settings as a table, and the sender against receivers on the loopback
# interface written in the tests from the same layouts (UDP 5.0, TCP 5.0 with
# reconnects and a receiver that stops reading, UDP 3.1).
add_executable(tsl_tests
  ${CMAKE_CURRENT_LIST_DIR}/tsl/tslreceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsl/ctslpacket_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsl/ctslsettings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsl/ctsloutput_test.cpp)
target_link_libraries(tsl_tests PRIVATE zv_tsl zv_testenv GTest::gtest_main)
gtest_discover_tests(tsl_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
