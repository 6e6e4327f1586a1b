# One SendMessageA round trip to another process over the bus, beside a bare
# Unix-socket ping-pong of the same frame sizes.
add_executable(bench_bus_roundtrip ${CMAKE_CURRENT_LIST_DIR}/bus_roundtrip.cpp)
target_link_libraries(bench_bus_roundtrip PRIVATE zv_platform)
if(ZV_TESTS)
  # A quick smoke run with a tiny count; the figures come from running it by hand.
  add_test(NAME bench_bus_roundtrip_smoke COMMAND bench_bus_roundtrip 50)
  set_tests_properties(bench_bus_roundtrip_smoke PROPERTIES TIMEOUT 60)
endif()
