# The mixer simulator: a command-line stand-in for the vision mixer's tally
# output (no wxWidgets, no port layer: plain sockets). simnet_*.cpp is the
# one part that differs between the systems.
if(WIN32)
  set(_zv_simnet ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/simnet_win.cpp)
else()
  set(_zv_simnet ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/simnet_posix.cpp)
endif()
add_executable(mixer-sim
  ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/simscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/simplayback.cpp
  ${_zv_simnet})
if(WIN32)
  target_link_libraries(mixer-sim PRIVATE ws2_32)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/windows.cmake)
zv_add_version_resource(mixer-sim mixer-sim "zelvanor mixer simulator")
zv_add_manifest(mixer-sim mixer-sim "zelvanor mixer simulator")
install(TARGETS mixer-sim RUNTIME DESTINATION bin)
