# The port layer. Headless: no wxWidgets here. One set of headers; the
# backend is chosen at compile time. On Windows it is Windows itself, and only
# the few calls without a system counterpart are built (platform/win/). On
# Linux it stands in for Windows: paths, INI files, windows and messages over
# the bus, socket notifications and the main loop (the program installs its
# own main-loop backend from app/).
if(WIN32)
  add_library(zv_platform STATIC
    ${CMAKE_CURRENT_LIST_DIR}/plainloop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win/instancelock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win/paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win/plainloopwait.cpp)
  target_compile_definitions(zv_platform PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(zv_platform PUBLIC ws2_32)
else()
  add_library(zv_platform STATIC
    ${CMAKE_CURRENT_LIST_DIR}/bus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/busframe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/casefold.cpp
    ${CMAKE_CURRENT_LIST_DIR}/critsec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debugout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/instancelock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainloop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plainloop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plainloopwait_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/postqueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profilefile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/winsock.cpp)
endif()
target_include_directories(zv_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zv_platform PUBLIC Threads::Threads)
