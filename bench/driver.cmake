# The running driver measured from outside (they need an X display: run them
# under xvfb-run -a). They print figures; ctest runs none of them.
if(ZV_GUI)
  foreach(_b latency burst poll)
    add_executable(bench_driver_${_b}
      ${CMAKE_CURRENT_LIST_DIR}/driver_${_b}.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driverbench.cpp
      ${CMAKE_SOURCE_DIR}/tests/e2e/childprocess.cpp)
    target_link_libraries(bench_driver_${_b} PRIVATE zv_csi zv_mixer Threads::Threads)
    target_compile_definitions(bench_driver_${_b} PRIVATE
      ZELVANOR_PATH="$<TARGET_FILE:zelvanor>"
      CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>")
    add_dependencies(bench_driver_${_b} zelvanor csi-standin)
  endforeach()
endif()
