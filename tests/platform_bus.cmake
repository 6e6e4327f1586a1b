# Port layer: main loop, windows and messages, the bus between processes and
# socket notifications.
# The bus, the Linux window table, the plain poll() loop and the socket
# notifications it serves are the Linux port layer; on Windows they are the
# system's own.
if(NOT WIN32)
  # An object library, so that its start-up code (the private bus, prefix and
  # home of each test process) is linked into every test even though nothing
  # calls it by name.
  add_library(zv_bustestenv OBJECT ${CMAKE_CURRENT_LIST_DIR}/platform_bus/testenv.cpp)

  add_executable(platform_bus_tests
    ${CMAKE_CURRENT_LIST_DIR}/platform_bus/mainloop_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_bus/window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_bus/asyncselect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_bus/busframe_test.cpp)
  target_link_libraries(platform_bus_tests PRIVATE zv_bustestenv zv_platform GTest::gtest_main)
  gtest_discover_tests(platform_bus_tests PROPERTIES TIMEOUT 60)

  # A process on the bus that the multi-process tests start and steer.
  add_executable(platform_bus_helper ${CMAKE_CURRENT_LIST_DIR}/platform_bus/bushelper.cpp)
  target_link_libraries(platform_bus_helper PRIVATE zv_platform)

  add_executable(platform_bus_multiprocess_tests
    ${CMAKE_CURRENT_LIST_DIR}/platform_bus/multiprocess_test.cpp)
  target_link_libraries(platform_bus_multiprocess_tests PRIVATE zv_bustestenv zv_testproc zv_platform
    GTest::gtest_main)
  target_compile_definitions(platform_bus_multiprocess_tests PRIVATE
    BUSHELPER_PATH="$<TARGET_FILE:platform_bus_helper>")
  add_dependencies(platform_bus_multiprocess_tests platform_bus_helper)
  gtest_discover_tests(platform_bus_multiprocess_tests PROPERTIES TIMEOUT 120)

  # The C++ bus against an independent implementation (peer.py).
  add_executable(platform_bus_interop_tests ${CMAKE_CURRENT_LIST_DIR}/platform_bus/interop_test.cpp)
  target_link_libraries(platform_bus_interop_tests PRIVATE zv_bustestenv zv_testproc zv_platform
    GTest::gtest_main)
  target_compile_definitions(platform_bus_interop_tests PRIVATE
    PEER_PY="${CMAKE_CURRENT_LIST_DIR}/platform_bus/peer.py")
  gtest_discover_tests(platform_bus_interop_tests PROPERTIES TIMEOUT 120)
endif()
