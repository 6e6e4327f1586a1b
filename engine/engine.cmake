# The tally engine: framing, tally banks, source derivation, slot publishing
# and command handling, without a window. The program's window and the
# headless tests both drive it.
add_library(zv_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cmixerqueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csourcetally.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctallyengine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctallyengine_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctallyengine_slots.cpp)
# The banks and the slot table are handed out to the owner.
target_link_libraries(zv_engine PUBLIC zv_mixer zv_csi zv_support)
