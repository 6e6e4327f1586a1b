# Settings storage: the settings database, the SQL wrapper, the sectioned
# configuration file and the numbered record tables. What the database needs
# from above (a device profile for profile mode, a link for change
# broadcasting) it gets through hooks that the libraries above install.
add_library(zv_storage STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cdatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdatabase_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cparamvalue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csql.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlformat.cpp)
target_link_libraries(zv_storage PUBLIC zv_support PRIVATE SQLite::SQLite3)
