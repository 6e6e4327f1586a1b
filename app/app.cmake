# The driver program. Everything but the entry point goes into zv_app, which
# the unit tests link as well.
include(${CMAKE_SOURCE_DIR}/cmake/windows.cmake)
set(ZV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clogobundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cwxdriverloop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_window.cpp)
if(NOT WIN32)
  # Windows delivers the close requests and runs the window messages itself:
  # the signal bridge and the event-loop seam of the port layer are Linux's.
  list(APPEND ZV_APP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cstopsignals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cwxmainloop.cpp)
endif()
add_library(zv_app STATIC ${ZV_APP_SOURCES})
# The frame's header hands on wx and the driver's view.
target_link_libraries(zv_app PUBLIC wx_gui zv_driver
                      PRIVATE zv_support zv_platform)

if(WIN32)
  add_executable(zelvanor WIN32 ${CMAKE_CURRENT_LIST_DIR}/zelvanorApp.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/win/zelvanor.rc)
  # windres finds wx/msw/wx.rc through wx's include folders, the icon here.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/win/zelvanor.rc APPEND PROPERTY
               INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/win)
  zv_add_version_resource(zelvanor zelvanor "zelvanor Kahuna tally driver")
  zv_add_manifest(zelvanor zelvanor "zelvanor Kahuna tally driver")
else()
  add_executable(zelvanor ${CMAKE_CURRENT_LIST_DIR}/zelvanorApp.cpp)
endif()
target_link_libraries(zelvanor PRIVATE zv_app wx_gui zv_platform)
install(TARGETS zelvanor RUNTIME DESTINATION bin)
