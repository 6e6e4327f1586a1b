# The differential check of the private profile (INI) functions. One case
# runner source is built by both builds: here against the port layer, in the
# Windows build against kernel32 (platform/profile.h is <windows.h> there).
# The check itself runs both runners on the same tables, the Windows one
# under Wine, and compares them line by line; it is registered when the
# Linux build is told where the Windows build is:
#   -DZV_WINDOWS_BUILD_DIR=<Windows build folder>, which must hold
#   tests/ini_diff_runner.exe (the Windows build with ZV_TESTS on).
add_executable(ini_diff_runner
  ${CMAKE_CURRENT_LIST_DIR}/ini_diff/ini_diff_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_core/minijson.cpp)
target_include_directories(ini_diff_runner PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform_core)
target_link_libraries(ini_diff_runner PRIVATE zv_platform)
if(WIN32)
  target_link_options(ini_diff_runner PRIVATE -static)
else()
  set(ZV_WINDOWS_BUILD_DIR "" CACHE PATH
    "Windows build folder whose tests/ini_diff_runner.exe the INI differential test runs under Wine")
  if(ZV_WINDOWS_BUILD_DIR)
    add_executable(ini_diff_compare ${CMAKE_CURRENT_LIST_DIR}/ini_diff/ini_diff_compare.cpp)
    target_include_directories(ini_diff_compare PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform_core)
    target_link_libraries(ini_diff_compare PRIVATE zv_testproc)
    add_test(NAME ini_diff_windows
      COMMAND ini_diff_compare $<TARGET_FILE:ini_diff_runner>
        ${ZV_WINDOWS_BUILD_DIR}/tests/ini_diff_runner.exe
        ${CMAKE_CURRENT_BINARY_DIR}/ini_diff
        ${CMAKE_CURRENT_LIST_DIR}/platform_core/data/ini_reference_cases.json
        ${CMAKE_CURRENT_LIST_DIR}/ini_diff/cases.json)
    # The first run makes the Wine prefix (about 15 s); 77: no Wine.
    set_tests_properties(ini_diff_windows PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endif()
