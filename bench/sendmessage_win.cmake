# The Windows twin of bench_bus_roundtrip: SendMessageA and a WM_COPYDATA
# sent and answered, between two processes with user32's own messages (under
# Wine: Wine's), beside an anonymous-pipe ping-pong.
if(WIN32)
  add_executable(bench_sendmessage ${CMAKE_CURRENT_LIST_DIR}/sendmessage_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/roundtrip.cpp)
  target_link_libraries(bench_sendmessage PRIVATE zv_platform)
  if(ZV_TESTS)
    # A quick smoke run with a tiny count; the figures come from running it by hand.
    add_test(NAME bench_sendmessage_smoke COMMAND bench_sendmessage 50)
    set_tests_properties(bench_sendmessage_smoke PROPERTIES TIMEOUT 60)
  endif()
endif()
