# The Windows installer and its uninstaller (packaging/windows/zelvanor.nsi),
# run by the Windows build's ctest under Wine: scripts/test.sh names the setup
# program in ZV_SETUP and the run's prefix in WINEPREFIX; without ZV_SETUP the
# test is skipped. A script of the host that starts Wine itself, not a
# Windows program run through the emulator.
if(WIN32)
  add_test(NAME Installer.SilentInstallUpgradeUninstall
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package/installer_check.sh)
  set_tests_properties(Installer.SilentInstallUpgradeUninstall
                       PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
