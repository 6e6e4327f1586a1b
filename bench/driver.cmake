# The running driver measured from outside (they need an X display: run them
# under xvfb-run -a). They print figures; ctest runs none of them.
if(ZV_GUI AND NOT WIN32)
  foreach(_b latency burst poll display)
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

# The same benchmarks against the Windows programs of a Windows build of this
# tree (ZV_WINDOWS_BUILD_DIR, as for the end-to-end tests) under Wine; the
# floors come from that build's bench_revertives.exe (its benchmarks built:
# scripts/bench-windows.sh). Not the display benchmark: with no window
# manager, unmapping a window under Wine does not minimize it for the
# program, which went on using as much CPU as with the window showing.
if(NOT WIN32 AND ZV_WINDOWS_BUILD_DIR)
  foreach(_b latency burst poll)
    add_executable(bench_wine_driver_${_b}
      ${CMAKE_CURRENT_LIST_DIR}/driver_${_b}.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driverbench.cpp
      ${CMAKE_SOURCE_DIR}/tests/e2e/childprocess.cpp
      ${CMAKE_SOURCE_DIR}/tests/e2e/wineprefix.cpp)
    target_link_libraries(bench_wine_driver_${_b} PRIVATE zv_csi zv_mixer Threads::Threads)
    target_compile_definitions(bench_wine_driver_${_b} PRIVATE
      ZV_BENCH_WINE=1
      ZV_WINE_PREFIX_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/lib/wine-prefix.sh"
      ZELVANOR_PATH="${ZV_WINDOWS_BUILD_DIR}/app/zelvanor.exe"
      CSI_STANDIN_PATH="${ZV_WINDOWS_BUILD_DIR}/tools/csi-standin.exe"
      BENCH_REVERTIVES_PATH="${ZV_WINDOWS_BUILD_DIR}/bench/bench_revertives.exe"
      ZV_WINE_TEMPLATE="${CMAKE_BINARY_DIR}/wine-template")
  endforeach()
endif()
