# The window on its own (layout, menus, the message list at display rate,
# what the driver tells it to show, its position) and the port layer's loop
# on the GUI library's; GTK needs a display, so CI runs them under Xvfb. The
# driver's behaviour is tested headless (tests/driver). Each test process gets
# its own temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME
# (tests/common/testenv.h; tests/app/appmain.cpp starts the GUI library).
if(ZV_GUI AND NOT WIN32)
  add_executable(app_tests
    ${CMAKE_CURRENT_LIST_DIR}/app/appmain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/messagelist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app/mainloop_test.cpp)
  target_link_libraries(app_tests PRIVATE zv_app zv_testenv GTest::gtest)
  # The tests show windows on the shared display, which could take the focus
  # from a message box that another test is about to close with a key.
  gtest_discover_tests(app_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
                       RESOURCE_LOCK x_focus)
endif()

# First end-to-end checks: the real program beside the mixer simulator and the
# CSI stand-in, message boxes closed with xdotool. They send keys to the
# shared X display, so they hold the lock "x_focus" that every key-sending
# test shares.
if(ZV_GUI AND NOT WIN32)
  add_executable(app_smoke_tests ${CMAKE_CURRENT_LIST_DIR}/app/smoke_test.cpp)
  target_link_libraries(app_smoke_tests PRIVATE zv_testproc GTest::gtest_main)
  target_compile_definitions(app_smoke_tests PRIVATE
    ZELVANOR_PATH="$<TARGET_FILE:zelvanor>"
    MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>"
    CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>")
  add_dependencies(app_smoke_tests zelvanor mixer-sim csi-standin)
  gtest_discover_tests(app_smoke_tests DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 180 RESOURCE_LOCK x_focus)
endif()
