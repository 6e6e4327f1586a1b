# Port layer core: path mapping and file operations, debugger output,
# critical sections and the private profile (INI) functions, including a
# replay of the recorded reference cases. Every test gets its own temporary
# ZELVANOR_PREFIX, HOME and ZELVANOR_BUS (tests/platform_core/coretestenv.h).
# All of it is the Linux port layer: on Windows these are the system's own.
if(NOT WIN32)
  add_executable(test_platform_core
    ${CMAKE_CURRENT_LIST_DIR}/platform_core/minijson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_core/paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_core/misc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_core/profile_reference_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_core/profile_test.cpp)
  target_compile_definitions(test_platform_core PRIVATE
    ZV_INI_CASES="${CMAKE_CURRENT_LIST_DIR}/platform_core/data/ini_reference_cases.json")
  target_link_libraries(test_platform_core PRIVATE zv_platform zv_testenv GTest::gtest_main)
  gtest_discover_tests(test_platform_core DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
endif()
