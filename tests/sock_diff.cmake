# The differential check of the socket notifications (WSAAsyncSelect). One
# scenario runner source is built by both builds: here against the port
# layer, in the Windows build against ws2_32. The check runs both runners,
# the Windows one under Wine, and compares what each scenario was notified
# of; it is registered when the Linux build is told where the Windows build
# is: -DZV_WINDOWS_BUILD_DIR=<Windows build folder>, which must hold
# tests/sock_diff_runner.exe (the Windows build with ZV_TESTS on).
add_executable(sock_diff_runner ${CMAKE_CURRENT_LIST_DIR}/sock_diff/sock_diff_runner.cpp)
target_link_libraries(sock_diff_runner PRIVATE zv_platform)
if(WIN32)
  target_link_options(sock_diff_runner PRIVATE -static)
elseif(ZV_WINDOWS_BUILD_DIR)
  add_executable(sock_diff_compare ${CMAKE_CURRENT_LIST_DIR}/sock_diff/sock_diff_compare.cpp)
  target_link_libraries(sock_diff_compare PRIVATE zv_testproc)
  add_test(NAME sock_diff_windows
    COMMAND sock_diff_compare $<TARGET_FILE:sock_diff_runner>
      ${ZV_WINDOWS_BUILD_DIR}/tests/sock_diff_runner.exe
      ${CMAKE_CURRENT_BINARY_DIR}/sock_diff)
  # The first run makes the Wine prefix; 77: no Wine (or no display for its
  # windows).
  set_tests_properties(sock_diff_windows PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
