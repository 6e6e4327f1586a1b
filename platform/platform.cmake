# The port layer. Headless: no wxWidgets here (the program installs its own
# main-loop backend from app/).
file(GLOB ZV_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(zv_platform STATIC ${ZV_PLATFORM_SOURCES} ${CMAKE_SOURCE_DIR}/platform/empty.c)
target_include_directories(zv_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zv_platform PUBLIC Threads::Threads)
