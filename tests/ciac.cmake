# UDP broadcast link. Datagrams go only to the loopback broadcast address on
# ports chosen free by each test; the installation it reads is made in the
# test process's own temporary prefix (tests/common/testenv.h; the SQLite
# helpers of tests/storage/storage_env).
add_executable(ciac_tests
  ${CMAKE_SOURCE_DIR}/tests/storage/storage_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ciac/ciac_test.cpp)
if(NOT WIN32)
  target_sources(ciac_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ciac/isolatednetns.cpp)
endif()
target_link_libraries(ciac_tests PRIVATE zv_csi_extra zv_storage zv_testenv SQLite::SQLite3
                      GTest::gtest_main Threads::Threads)
# Ports are chosen free by each test; the lock keeps two test processes from
# picking the same one at the same moment.
gtest_discover_tests(ciac_tests DISCOVERY_TIMEOUT 30
                     PROPERTIES TIMEOUT 60 RESOURCE_LOCK zv_ciac_udp_ports)

if(NOT WIN32)
  # Global mode (the limited broadcast address) only inside a network namespace
  # of the test's own; skipped where namespaces are not available.
  add_test(NAME ciac_global_mode_in_netns
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/ciac/in_netns.sh $<TARGET_FILE:ciac_tests>
            --gtest_filter=CiacNamespace.*)
  set_tests_properties(ciac_global_mode_in_netns PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

  # Change broadcasting in a program that uses only the settings database and
  # links the UDP link's library without calling it; global mode as well.
  add_executable(database_broadcast_tests
    ${CMAKE_SOURCE_DIR}/tests/storage/storage_env.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ciac/database_broadcast_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ciac/isolatednetns.cpp)
  target_link_libraries(database_broadcast_tests PRIVATE zv_storage zv_csi_extra zv_testenv
                        SQLite::SQLite3 GTest::gtest_main)
  add_test(NAME database_broadcast_in_netns
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/ciac/in_netns.sh $<TARGET_FILE:database_broadcast_tests>)
  set_tests_properties(database_broadcast_in_netns PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK zv_ciac_udp_ports)
endif()
