# The driver program. Everything but the entry point goes into zv_app, which
# the unit tests link as well.
file(GLOB ZV_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER ZV_APP_SOURCES EXCLUDE REGEX "/zelvanorApp\\.cpp$")
add_library(zv_app STATIC ${ZV_APP_SOURCES})
target_link_libraries(zv_app PUBLIC wx_gui zv_settings zv_csi zv_mixer zv_support zv_platform)

add_executable(zelvanor ${CMAKE_CURRENT_LIST_DIR}/zelvanorApp.cpp)
target_link_libraries(zelvanor PRIVATE zv_app wx_gui zv_settings zv_csi zv_mixer zv_support
                      zv_platform)
install(TARGETS zelvanor RUNTIME DESTINATION bin)
