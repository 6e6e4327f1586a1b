# Mixer link: stream framer, hex dump, tally banks, TCP transport (on real
# loopback sockets with the plain main loop) and the mixer simulator (run as
# a process). Each test process gets its own temporary ZELVANOR_PREFIX,
# ZELVANOR_BUS and HOME (tests/common/testenv.h); sockets use ports the
# system picks, so the tests can run in parallel.
add_executable(mixer_tests
  ${CMAKE_CURRENT_LIST_DIR}/mixer/testenv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer/ckahuna_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer/hexdump_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer/ctallybank_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer/ctcp_test.cpp)
target_link_libraries(mixer_tests PRIVATE zv_mixer zv_testenv GTest::gtest_main)
# One transport test reads 32 KB one byte per notification: slow when sanitized.
gtest_discover_tests(mixer_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180)

if(NOT WIN32)
  # The simulator test runs the real mixer-sim program.
  add_executable(mixer_sim_tests
    ${CMAKE_CURRENT_LIST_DIR}/mixer/testenv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mixer/mixersim_test.cpp
    ${CMAKE_SOURCE_DIR}/tools/mixer-sim/simscript.cpp
    ${CMAKE_SOURCE_DIR}/tools/mixer-sim/simplayback.cpp)
  target_link_libraries(mixer_sim_tests PRIVATE zv_mixer zv_testenv GTest::gtest_main)
  target_compile_definitions(mixer_sim_tests PRIVATE MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>")
  add_dependencies(mixer_sim_tests mixer-sim)
  gtest_discover_tests(mixer_sim_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
endif()
