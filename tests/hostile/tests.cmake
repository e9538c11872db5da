# Hostile inputs for the tool.  The 1 GB input runs only in optimised builds.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  set(_tkv_hostile_args --tkv $<TARGET_FILE:tkv_cli>)
  if(NOT TKV_SANITIZE)
    list(APPEND _tkv_hostile_args --big)
  endif()
  add_test(NAME cli_hostile
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/hostile_tests.py ${_tkv_hostile_args})
  set_tests_properties(cli_hostile PROPERTIES LABELS cli TIMEOUT 900)
endif()
