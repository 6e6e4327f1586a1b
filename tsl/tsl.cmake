# Tally out to under-monitor displays over the TSL UMD protocols: the packet
# encoders, the settings and the sender with its socket. Headless; the
# driver owns one sender while the output is configured.
add_library(zv_tsl STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ctsloutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctslpacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctslsettings.cpp)
# The sender's header hands on the port layer's sockets and windows.
target_link_libraries(zv_tsl PUBLIC zv_support zv_platform)
