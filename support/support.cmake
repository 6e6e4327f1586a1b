# Trace output and the one diagnostics path, log files and debug channels,
# the tokenizer and the text and file utilities, and hidden windows. The library functions that the driver never calls
# are a library of their own (extra/), which the driver does not link.
add_library(zv_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cdebug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clogfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clogretention.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hiddenwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/libversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
# Headers hand on the port layer's types (windows, critical sections).
target_link_libraries(zv_support PUBLIC zv_platform)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/extra)
