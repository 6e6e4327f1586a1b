# The layer order of the folders, kept in one place (scripts/check-layers.sh):
# no file includes a header of a folder above its own, and the driver's
# libraries never include what is off its path (the extra/ folders).
if(NOT WIN32)
  add_test(NAME layers COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh
                                   ${CMAKE_SOURCE_DIR})
  # The check itself, on a small tree that breaks the order once in each way
  # (up, sideways, off the driver's path) beside one include that is fine.
  add_test(NAME layers_check_refuses_each_way
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_CURRENT_LIST_DIR}/layers/upward)
  set_tests_properties(layers_check_refuses_each_way PROPERTIES PASS_REGULAR_EXPRESSION
    "check-layers: 3 include\\(s\\) against the layer order")
endif()
