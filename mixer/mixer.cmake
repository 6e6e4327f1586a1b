# Mixer stream framing and its hex dump, tally banks, TCP transport.
add_library(zv_mixer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ckahuna.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctallybank.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctcp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hexdump.cpp)
# Headers hand on ccallback and the port layer's windows and sockets.
target_link_libraries(zv_mixer PUBLIC zv_support zv_platform)
