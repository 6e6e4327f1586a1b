# Support library: trace and the diagnostics path, log files, debug channels,
# tokenizer, utilities (also those the driver never calls), event queue and
# lock, and the port layer's instance lock (here, as it is built on Windows
# too). Each test process gets its own temporary
# ZELVANOR_PREFIX, ZELVANOR_BUS and HOME (tests/common/testenv.h), so the
# tests can run in parallel.
add_executable(support_tests
  ${CMAKE_CURRENT_LIST_DIR}/support/trace_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/clogfile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/clogretention_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/ctokenizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/fileutil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/utility_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/processutil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/cqueue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/instancelock_test.cpp)
target_link_libraries(support_tests PRIVATE zv_support zv_support_extra zv_testenv
                      GTest::gtest_main)
gtest_discover_tests(support_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
