# The environment every test process shares (tests/common/testenv.h): its
# own temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME made while the program
# loads and removed at its end, fresh roots for single tests, file and
# standard-error helpers and a recorder of ccallback events.
add_library(zv_testenv STATIC
  ${CMAKE_CURRENT_LIST_DIR}/common/testenv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/tempfolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/cwdguard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/freshtestroot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/eventrecorder.cpp)
target_include_directories(zv_testenv PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zv_testenv PUBLIC zv_platform GTest::gtest)
