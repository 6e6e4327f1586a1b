# System paths, device profile (also as the settings database's profile mode)
# and the system-wide lookups, each test on its own temporary installation
# prefix (tests/install/installfixture.h).
add_executable(install_tests
  ${CMAKE_SOURCE_DIR}/tests/storage/storage_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install/installfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install/cconfig_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install/cprofile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install/records_profile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install/syslookup_test.cpp)
target_link_libraries(install_tests PRIVATE zv_csi zv_csi_extra zv_storage zv_testenv
                      SQLite::SQLite3 GTest::gtest_main)
gtest_discover_tests(install_tests PROPERTIES TIMEOUT 120)
