# Port layer: main loop, windows and messages, the bus between processes and
# socket notifications.
add_library(zv_bustestenv STATIC ${CMAKE_CURRENT_LIST_DIR}/platform_bus/testenv.cpp)
target_link_libraries(zv_bustestenv PUBLIC zv_platform)

add_executable(platform_bus_tests
  ${CMAKE_CURRENT_LIST_DIR}/platform_bus/mainloop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_bus/window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_bus/asyncselect_test.cpp)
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
