# csi-standin: the CSI client stand-in (headless, plain main loop).
add_executable(csi-standin
  ${CMAKE_CURRENT_LIST_DIR}/csi-standin/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csi-standin/cstandin.cpp)
target_link_libraries(csi-standin PRIVATE zv_csi)
install(TARGETS csi-standin RUNTIME DESTINATION bin)
