# Command-line tests: run the real tkv program on temporary files and check
# its output, its messages and its exit status, one CTest test per group.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(group arguments help judging convert directory many failures replace encoding samples)
    add_test(NAME cli_${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/cli_tests.py
              --tkv $<TARGET_FILE:tkv_cli>
              --samples ${PROJECT_SOURCE_DIR}/data/samples
              ${group})
    set_tests_properties(cli_${group} PROPERTIES LABELS cli TIMEOUT 600)
  endforeach()
else()
  message(STATUS "Python 3 not found: the command-line tests are left out")
endif()
