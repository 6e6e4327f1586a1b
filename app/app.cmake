# The driver program. Everything but the entry point goes into zv_app, which
# the unit tests link as well.
include(${CMAKE_SOURCE_DIR}/cmake/windows.cmake)
file(GLOB ZV_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER ZV_APP_SOURCES EXCLUDE REGEX "/zelvanorApp\\.cpp$")
if(WIN32)
  # Windows delivers the close requests and runs the window messages itself:
  # the signal bridge and the event-loop seam of the port layer are Linux's.
  list(FILTER ZV_APP_SOURCES EXCLUDE REGEX "/(cstopsignals|cwxmainloop)\\.cpp$")
endif()
add_library(zv_app STATIC ${ZV_APP_SOURCES})
target_link_libraries(zv_app PUBLIC wx_gui zv_engine zv_settings zv_csi zv_mixer zv_support
                      zv_platform)

if(WIN32)
  add_executable(zelvanor WIN32 ${CMAKE_CURRENT_LIST_DIR}/zelvanorApp.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/win/zelvanor.rc)
  # windres finds wx/msw/wx.rc through wx's include folders, the icon here.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/win/zelvanor.rc APPEND PROPERTY
               INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/win)
  zv_add_version_resource(zelvanor zelvanor "zelvanor Kahuna tally driver")
else()
  add_executable(zelvanor ${CMAKE_CURRENT_LIST_DIR}/zelvanorApp.cpp)
endif()
target_link_libraries(zelvanor PRIVATE zv_app wx_gui zv_engine zv_settings zv_csi zv_mixer
                      zv_support zv_platform)
install(TARGETS zelvanor RUNTIME DESTINATION bin)
