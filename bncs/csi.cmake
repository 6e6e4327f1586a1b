# The control-system link: CSI link and messenger, command texts, info slot
# table, and the installation it runs on (system paths, device profile and
# the hooks through which the libraries below reach them). The UDP broadcast
# link and the system-wide lookups, which the driver never calls, are a
# library of their own (extra/), which the driver does not link.
add_library(zv_csi STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ccommandtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cconfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ccopydata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ccopydataendpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ccsilink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ccsilink_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cinfotable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cprofile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installhooks.cpp)
# Headers hand on ccallback, the tokenizer, the profile interface of storage
# and the port layer's windows.
target_link_libraries(zv_csi PUBLIC zv_storage zv_support zv_platform)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/extra)
