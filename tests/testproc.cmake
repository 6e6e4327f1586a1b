# Starting real programs from tests: line-wise stdout with time-limited waits,
# and Wine prefixes for the Windows programs.
if(NOT WIN32)
  add_library(zv_testproc STATIC ${CMAKE_CURRENT_LIST_DIR}/e2e/childprocess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/wineprefix.cpp)
  target_include_directories(zv_testproc PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zv_testproc PUBLIC Threads::Threads)
  target_compile_definitions(zv_testproc PRIVATE
    ZV_WINE_PREFIX_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/lib/wine-prefix.sh")
endif()
