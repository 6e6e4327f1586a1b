# The tally engine without a window or a display: the tally rules, the
# equivalence of its derivation with the rule written out plainly, the
# queue and its drain, the slot table behind the publishing, slot publishing
# and the decoding trace, the numbers of the commands it answers. Each test
# process gets its own temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME
# (tests/common/testenv.h).
add_executable(engine_tests
  ${CMAKE_CURRENT_LIST_DIR}/engine/enginerig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/equivalence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/drain_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/mixerqueue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/publishing_test.cpp)
target_link_libraries(engine_tests PRIVATE zv_engine zv_testenv GTest::gtest_main)
gtest_discover_tests(engine_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
