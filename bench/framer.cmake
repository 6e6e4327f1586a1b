# Mixer stream framer throughput (MB/s) with capture off and on, beside memcpy.
add_executable(bench_framer ${CMAKE_CURRENT_LIST_DIR}/framer.cpp)
target_link_libraries(bench_framer PRIVATE zv_mixer)
if(ZV_TESTS)
  # A quick smoke run with a tiny count; the figures come from running it by hand.
  add_test(NAME bench_framer_smoke COMMAND bench_framer 1)
  set_tests_properties(bench_framer_smoke PROPERTIES TIMEOUT 60)
endif()
