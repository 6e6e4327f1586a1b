# Mixer stream framing, tally banks, TCP transport.
file(GLOB ZV_MIXER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(zv_mixer STATIC ${ZV_MIXER_SOURCES} ${CMAKE_SOURCE_DIR}/platform/empty.c)
target_link_libraries(zv_mixer PUBLIC zv_support)
