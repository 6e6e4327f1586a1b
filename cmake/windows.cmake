# Windows resources: the driver's version, read once from driver/driverinfo.h so
# that the About box, the version resources and the package name agree.
file(STRINGS ${CMAKE_SOURCE_DIR}/driver/driverinfo.h _zv_version_line REGEX "#define DRIVER_VERSION")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" ZV_VERSION "${_zv_version_line}")
string(REPLACE "." "," ZV_VERSION_COMMAS "${ZV_VERSION}")

# Gives a Windows program a version resource (name: the program's name,
# description: what Explorer shows). Does nothing on other systems.
function(zv_add_version_resource target name description)
  if(NOT WIN32)
    return()
  endif()
  set(ZV_RC_NAME "${name}")
  set(ZV_RC_FILE "${name}.exe")
  set(ZV_RC_DESCRIPTION "${description}")
  set(ZV_RC_COMMAS "${ZV_VERSION_COMMAS}")
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()

# Gives a Windows program its own manifest (cmake/program.manifest.in): its
# name and version, its architecture (amd64, or x86 for the 32-bit build of
# the CSI client stand-in: Windows refuses a program whose manifest names
# another architecture), the common controls 6,
# per-monitor DPI awareness and the Windows versions it was made for. A
# program that includes wx/msw/wx.rc defines wxUSE_NO_MANIFEST there, or
# the two manifests clash. Does nothing on other systems.
function(zv_add_manifest target name description)
  if(NOT WIN32)
    return()
  endif()
  set(ZV_MANIFEST_NAME "${name}")
  set(ZV_MANIFEST_FILE "${name}.exe")
  set(ZV_MANIFEST_DESCRIPTION "${description}")
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
    set(ZV_MANIFEST_ARCH x86)
  else()
    set(ZV_MANIFEST_ARCH amd64)
  endif()
  set(ZV_MANIFEST_PATH ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.manifest.in ${ZV_MANIFEST_PATH} @ONLY)
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/manifest.rc.in ${_rc} @ONLY)
  # windres does not see the file it includes: rebuild when it changes.
  set_property(SOURCE ${_rc} APPEND PROPERTY OBJECT_DEPENDS ${ZV_MANIFEST_PATH})
  target_sources(${target} PRIVATE ${_rc})
endfunction()
