# The mixer simulator: a command-line stand-in for the vision mixer's tally
# output (no wxWidgets, no port layer: plain sockets and poll).
add_executable(mixer-sim
  ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer-sim/simscript.cpp)
install(TARGETS mixer-sim RUNTIME DESTINATION bin)
