# One SendMessageA round trip to another process over the bus, and a
# WM_COPYDATA sent and answered, beside a bare Unix-socket ping-pong of the
# bus's frame sizes. The Windows build has bench_sendmessage instead.
if(NOT WIN32)
  add_executable(bench_bus_roundtrip ${CMAKE_CURRENT_LIST_DIR}/bus_roundtrip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/roundtrip.cpp)
  target_link_libraries(bench_bus_roundtrip PRIVATE zv_platform)
  if(ZV_TESTS)
    # A quick smoke run with a tiny count; the figures come from running it by hand.
    add_test(NAME bench_bus_roundtrip_smoke COMMAND bench_bus_roundtrip 50)
    set_tests_properties(bench_bus_roundtrip_smoke PROPERTIES TIMEOUT 60)
  endif()
endif()
