# CSI link, copy-data wrapping, command texts and the slot table. Each test
# process gets its own temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME
# (tests/common/testenv.h), so the tests can run in parallel.
add_executable(csi_tests
  ${CMAKE_CURRENT_LIST_DIR}/csi/copydata_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csi/link_events_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csi/parsecommand_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csi/infotable_test.cpp)
target_link_libraries(csi_tests PRIVATE zv_csi zv_testenv GTest::gtest_main)
set(_zv_csi_test_properties TIMEOUT 60)
if(WIN32)
  # Windows delivers the link's announce broadcast to every top-level window
  # of the session: a CSI client stand-in that another test runs meanwhile
  # would answer it. Tests that run one hold the same lock.
  list(APPEND _zv_csi_test_properties RESOURCE_LOCK win_csi_client)
endif()
gtest_discover_tests(csi_tests DISCOVERY_TIMEOUT 30 PROPERTIES ${_zv_csi_test_properties})

if(NOT WIN32)
  # The link against the csi-standin program in another process on the bus.
  add_executable(csi_standin_tests ${CMAKE_CURRENT_LIST_DIR}/csi/link_standin_test.cpp)
  target_link_libraries(csi_standin_tests PRIVATE zv_csi zv_testenv zv_testproc
                        GTest::gtest_main)
  target_compile_definitions(csi_standin_tests PRIVATE CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>")
  add_dependencies(csi_standin_tests csi-standin)
  gtest_discover_tests(csi_standin_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 90)
endif()
