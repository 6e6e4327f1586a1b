# Settings storage: named parameters, the SQL wrapper, the sectioned file and
# the numbered record tables, on real SQLite files that the tests make (their
# profile mode needs the device profile and is tested with it, install.cmake). Each
# test process works in its own temporary prefix (tests/common/testenv.h).
add_executable(storage_tests
  ${CMAKE_CURRENT_LIST_DIR}/storage/storage_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/cdatabase_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/cparamvalue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/records_test.cpp)
target_link_libraries(storage_tests PRIVATE zv_storage zv_testenv SQLite::SQLite3
                      GTest::gtest_main)
gtest_discover_tests(storage_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
