# Trace output and log files, utilities and tokenizer, event queue and lock.
# (The system-wide lookups and the UDP link build with the settings library.)
file(GLOB ZV_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER ZV_SUPPORT_SOURCES EXCLUDE REGEX "/(csufu|ciac|syslookup)[^/]*\\.cpp$")
add_library(zv_support STATIC ${ZV_SUPPORT_SOURCES} ${CMAKE_SOURCE_DIR}/platform/empty.c)
target_link_libraries(zv_support PUBLIC zv_platform)
