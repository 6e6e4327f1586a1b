# Settings storage and the installation lookups built on it: the settings
# database, SQL wrapper, sectioned file and record tables, the system paths
# and device profile, the system-wide lookups and the UDP broadcast link.
# They call each other in a circle, so they form one library.
file(GLOB ZV_SETTINGS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/storage/*.cpp
  ${CMAKE_SOURCE_DIR}/bncs/cprofile.cpp
  ${CMAKE_SOURCE_DIR}/bncs/cconfig.cpp
  ${CMAKE_SOURCE_DIR}/support/csufu.cpp
  ${CMAKE_SOURCE_DIR}/support/ciac.cpp
  ${CMAKE_SOURCE_DIR}/support/syslookup*.cpp)
# The UDP link's receive thread waits in the system's own way.
if(WIN32)
  list(APPEND ZV_SETTINGS_SOURCES ${CMAKE_SOURCE_DIR}/support/ciac_win.cpp)
else()
  list(APPEND ZV_SETTINGS_SOURCES ${CMAKE_SOURCE_DIR}/support/ciac_posix.cpp)
endif()
add_library(zv_settings STATIC ${ZV_SETTINGS_SOURCES} ${CMAKE_SOURCE_DIR}/platform/empty.c)
target_link_libraries(zv_settings PUBLIC zv_support SQLite::SQLite3)
