# The driver's own operations (decoding, command handlers, dispatcher,
# connection handling, modes, message list) on a real main window with an
# in-process CSI client; GTK needs a display, so CI runs them under Xvfb.
# Each test process makes its own temporary ZELVANOR_PREFIX, ZELVANOR_BUS and
# HOME (tests/app/appmain.cpp).
if(ZV_GUI)
  add_executable(app_tests
    ${CMAKE_CURRENT_LIST_DIR}/app/appmain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/fakecsi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/logic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/mainloop_test.cpp)
  target_link_libraries(app_tests PRIVATE zv_app GTest::gtest)
  gtest_discover_tests(app_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
