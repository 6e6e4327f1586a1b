# End-to-end tests: the real driver under the tests' X display (scripts/test.sh
# runs ctest under xvfb-run), the CSI client stand-in and the mixer simulator,
# each test on its own temporary prefix, bus and home. Tests that press keys
# on the display share the lock "x_focus".
#
# With ZV_WINDOWS_BUILD_DIR (a Windows build of this tree), the same scenario
# sources are built a second time against the Windows programs, which then
# run under Wine beside the native mixer simulator: tests "Wine.<suite>.<test>".
set(ZV_WINDOWS_BUILD_DIR "" CACHE PATH "A Windows build of this tree, for the tests under Wine")

set(_zv_e2e_suites slots connection window dpi badinput latency flood tsl)

# The TSL test listens with an npm package written by others, installed once
# into a cache outside the checkout by a set-up test that the TSL tests
# require (ctest runs it first, also when only they are chosen).
set(ZV_NPM_CACHE "$ENV{HOME}/.cache/zelvanor-npm" CACHE PATH
    "Where scripts/npm-peer.sh installs the npm packages the tests use")
if(ZV_GUI AND NOT WIN32)
  add_test(NAME tsl_receiver_install COMMAND ${CMAKE_COMMAND} -E env ZV_NPM_CACHE=${ZV_NPM_CACHE}
                                             bash ${CMAKE_SOURCE_DIR}/scripts/npm-peer.sh)
  set_tests_properties(tsl_receiver_install PROPERTIES FIXTURES_SETUP tsl_receiver TIMEOUT 300)
endif()

if(ZV_GUI AND NOT WIN32)
  add_library(zv_e2erig STATIC
    ${CMAKE_CURRENT_LIST_DIR}/e2e/driverrig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/xwindow.cpp)
  target_link_libraries(zv_e2erig PUBLIC zv_testproc GTest::gtest)
  target_compile_definitions(zv_e2erig PRIVATE
    ZELVANOR_PATH="$<TARGET_FILE:zelvanor>"
    MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>"
    CSI_STANDIN_PATH="$<TARGET_FILE:csi-standin>"
    ZV_ASAN_OPTIONS="${ZV_ASAN_OPTIONS}"
    ZV_LSAN_OPTIONS="${ZV_LSAN_OPTIONS}"
    ZV_UBSAN_OPTIONS="${ZV_UBSAN_OPTIONS}")
  add_dependencies(zv_e2erig zelvanor mixer-sim csi-standin)

  foreach(_e2e ${_zv_e2e_suites})
    add_executable(e2e_${_e2e} ${CMAKE_CURRENT_LIST_DIR}/e2e/${_e2e}_test.cpp)
    target_link_libraries(e2e_${_e2e} PRIVATE zv_e2erig GTest::gtest_main)
  endforeach()
  target_compile_definitions(e2e_tsl PRIVATE TSL_RECEIVER_JS="${CMAKE_CURRENT_LIST_DIR}/e2e/tslreceiver.js"
                             ZV_NPM_CACHE="${ZV_NPM_CACHE}")
  gtest_discover_tests(e2e_tsl DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240
                       FIXTURES_REQUIRED tsl_receiver)
  gtest_discover_tests(e2e_slots DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
  gtest_discover_tests(e2e_connection DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
  gtest_discover_tests(e2e_badinput DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  gtest_discover_tests(e2e_latency DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
  gtest_discover_tests(e2e_flood DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  gtest_discover_tests(e2e_window DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240
                       RESOURCE_LOCK x_focus)
  # On an X server of its own: no lock on the shared display. Its
  # screenshots are kept in the build folder.
  target_compile_definitions(e2e_dpi PRIVATE ZV_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/artifacts/dpi")
  gtest_discover_tests(e2e_dpi DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)

  # Faults made with the machine's help (namespaces, read-only folders, a full
  # file system, a mixer that flaps or swallows connects): Linux only, since
  # what they break is the host around the driver, not the driver's system.
  foreach(_e2e faults storefaults)
    add_executable(e2e_${_e2e} ${CMAKE_CURRENT_LIST_DIR}/e2e/${_e2e}_test.cpp)
    target_link_libraries(e2e_${_e2e} PRIVATE zv_e2erig GTest::gtest_main)
    gtest_discover_tests(e2e_${_e2e} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endif()

if(NOT WIN32 AND ZV_WINDOWS_BUILD_DIR)
  set(_zv_win_zelvanor ${ZV_WINDOWS_BUILD_DIR}/app/zelvanor.exe)
  set(_zv_win_standin ${ZV_WINDOWS_BUILD_DIR}/tools/csi-standin.exe)
  if(NOT EXISTS ${_zv_win_zelvanor} OR NOT EXISTS ${_zv_win_standin})
    message(FATAL_ERROR "ZV_WINDOWS_BUILD_DIR has no app/zelvanor.exe or tools/csi-standin.exe: "
                        "build the Windows programs first (scripts/build-windows.sh)")
  endif()
  add_library(zv_e2erig_wine STATIC
    ${CMAKE_CURRENT_LIST_DIR}/e2e/driverrig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/xwindow.cpp)
  target_link_libraries(zv_e2erig_wine PUBLIC zv_testproc GTest::gtest)
  target_compile_definitions(zv_e2erig_wine PUBLIC ZV_E2E_WINE=1)
  target_compile_definitions(zv_e2erig_wine PRIVATE
    ZELVANOR_PATH="${_zv_win_zelvanor}"
    MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>"
    CSI_STANDIN_PATH="${_zv_win_standin}"
    CSI_STANDIN32_PATH="${ZV_WINDOWS_BUILD_DIR}/win32/tools/csi-standin.exe"
    ZV_WINE_TEMPLATE="${CMAKE_BINARY_DIR}/wine-template")
  add_dependencies(zv_e2erig_wine mixer-sim)

  # Each rig has a wineserver of its own, so these run beside the others;
  # the window suite presses keys and takes the focus lock like its twin.
  # The latency comparison is left to the benchmarks under Wine: with the
  # Linux tests running beside it, Wine's scheduling swamps the difference
  # between the two drain modes that the test compares.
  list(REMOVE_ITEM _zv_e2e_suites latency)
  foreach(_e2e ${_zv_e2e_suites})
    add_executable(e2e_wine_${_e2e} ${CMAKE_CURRENT_LIST_DIR}/e2e/${_e2e}_test.cpp)
    target_link_libraries(e2e_wine_${_e2e} PRIVATE zv_e2erig_wine GTest::gtest_main)
  endforeach()
  target_compile_definitions(e2e_wine_tsl PRIVATE
    TSL_RECEIVER_JS="${CMAKE_CURRENT_LIST_DIR}/e2e/tslreceiver.js" ZV_NPM_CACHE="${ZV_NPM_CACHE}")
  gtest_discover_tests(e2e_wine_tsl TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400 FIXTURES_REQUIRED tsl_receiver)
  gtest_discover_tests(e2e_wine_slots TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400)
  gtest_discover_tests(e2e_wine_connection TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400)
  gtest_discover_tests(e2e_wine_badinput TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400)
  gtest_discover_tests(e2e_wine_window TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400 RESOURCE_LOCK x_focus)
  target_compile_definitions(e2e_wine_dpi PRIVATE
    ZV_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/artifacts/dpi-wine")
  gtest_discover_tests(e2e_wine_dpi TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400)
  gtest_discover_tests(e2e_wine_flood TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 900)

  # The 64-bit driver with the stand-in built for 32-bit Windows
  # (scripts/build-standin32.sh), under WoW64: skipped, saying why, without
  # the 32-bit Wine.
  add_executable(e2e_wine_wow64 ${CMAKE_CURRENT_LIST_DIR}/e2e/wow64_test.cpp)
  target_link_libraries(e2e_wine_wow64 PRIVATE zv_e2erig_wine GTest::gtest_main)
  gtest_discover_tests(e2e_wine_wow64 TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400)
endif()

# A captured mixer run played back to a fresh driver (mixer-sim --play). The
# test starts the simulator itself, in modes the rig's scripted mixer does
# not have; under Wine only the driver and the stand-in are Windows programs.
if(ZV_GUI AND NOT WIN32)
  add_executable(e2e_replay ${CMAKE_CURRENT_LIST_DIR}/e2e/replay_test.cpp)
  target_link_libraries(e2e_replay PRIVATE zv_e2erig GTest::gtest_main)
  target_compile_definitions(e2e_replay PRIVATE MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>")
  gtest_discover_tests(e2e_replay DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
endif()
if(NOT WIN32 AND ZV_WINDOWS_BUILD_DIR)
  add_executable(e2e_wine_replay ${CMAKE_CURRENT_LIST_DIR}/e2e/replay_test.cpp)
  target_link_libraries(e2e_wine_replay PRIVATE zv_e2erig_wine GTest::gtest_main)
  target_compile_definitions(e2e_wine_replay PRIVATE MIXER_SIM_PATH="$<TARGET_FILE:mixer-sim>")
  gtest_discover_tests(e2e_wine_replay TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 400)
endif()
