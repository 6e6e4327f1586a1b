# CSI link and messenger, command set, info slot table.
file(GLOB ZV_CSI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER ZV_CSI_SOURCES EXCLUDE REGEX "/(cprofile|cconfig)\\.cpp$")
add_library(zv_csi STATIC ${ZV_CSI_SOURCES} ${CMAKE_SOURCE_DIR}/platform/empty.c)
target_link_libraries(zv_csi PUBLIC zv_support)
