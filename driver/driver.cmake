# The driver without its window: start-up, shutdown, the switches, the mixer
# connection and the CSI link around the tally engine. The program's window
# and a plain test host both run it; nothing here uses the GUI library.
add_library(zv_driver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_running.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_switches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_tally.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdriver_tsl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctallylatency.cpp)
# The header hands on the engine's counters and the view's switches.
target_link_libraries(zv_driver PUBLIC zv_engine zv_support
                      PRIVATE zv_csi zv_mixer zv_tsl zv_platform)
