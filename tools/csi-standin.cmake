# csi-standin: the CSI client stand-in, a console program with a hidden
# window. standinos_*.cpp is the one part that differs between the systems:
# on Linux the port layer's bus and plain loop, on Windows user32 and a
# message loop.
if(WIN32)
  set(_zv_standinos ${CMAKE_CURRENT_LIST_DIR}/csi-standin/standinos_win.cpp)
else()
  set(_zv_standinos ${CMAKE_CURRENT_LIST_DIR}/csi-standin/standinos_posix.cpp)
endif()
add_executable(csi-standin
  ${CMAKE_CURRENT_LIST_DIR}/csi-standin/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csi-standin/cstandin.cpp
  ${_zv_standinos})
target_link_libraries(csi-standin PRIVATE zv_csi zv_support zv_platform)
include(${CMAKE_SOURCE_DIR}/cmake/windows.cmake)
zv_add_version_resource(csi-standin csi-standin "zelvanor CSI client stand-in")
zv_add_manifest(csi-standin csi-standin "zelvanor CSI client stand-in")
install(TARGETS csi-standin RUNTIME DESTINATION bin)
