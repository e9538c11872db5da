# Command-line tests: run the real tkv program on temporary files and check
# its output, its messages and its exit status, one CTest test per group.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "Python 3 not found: the command-line tests are left out")
  return()
endif()

set(_tkv_cli_groups arguments help judging convert directory many failures replace encoding samples conformance)
set(_tkv_cli_program $<TARGET_FILE:tkv_cli>)
set(_tkv_cli_emulated)
if(CMAKE_CROSSCOMPILING)
  # The cross-built tool, run through the emulator, gives the bytes that the
  # build machine's own tool gives (cross_tests.py).
  set(TKV_REFERENCE_TOOL ${PROJECT_SOURCE_DIR}/build/default/cli/tkv CACHE FILEPATH
      "The build machine's tkv, the reference of the cross build's tool")
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _tkv_emulator)
  if(WIN32)
    set(_tkv_cross_groups same names replace streams messages)
    set(_tkv_cli_groups) # POSIX files, signals and permissions: Linux only
  else()
    set(_tkv_cross_groups same)
    # The Linux tests themselves, through a wrapper named tkv that runs the
    # tool under the emulator.  qemu hands the tool the name the wrapper was
    # run by (-0), so that a link to the wrapper names the tool as a link
    # to the tool would.
    set(_tkv_cli_program ${CMAKE_CURRENT_BINARY_DIR}/emulated/tkv)
    set(_tkv_argv0)
    if(_tkv_emulator MATCHES "qemu")
      set(_tkv_argv0 "-0 \"$0\" ")
      set(_tkv_cli_emulated --emulated)
    endif()
    file(GENERATE OUTPUT ${_tkv_cli_program}
      CONTENT "#!/bin/sh\nexec ${_tkv_emulator} ${_tkv_argv0}$<TARGET_FILE:tkv_cli> \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  foreach(group ${_tkv_cross_groups})
    add_test(NAME cli_cross_${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/cross_tests.py
              --tkv $<TARGET_FILE:tkv_cli> --emulator "${_tkv_emulator}"
              --reference ${TKV_REFERENCE_TOOL} --source ${PROJECT_SOURCE_DIR}
              ${group})
    set_tests_properties(cli_cross_${group} PROPERTIES LABELS cli TIMEOUT 900)
  endforeach()
endif()

foreach(group ${_tkv_cli_groups})
  add_test(NAME cli_${group}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/cli_tests.py
            --tkv ${_tkv_cli_program}
            --samples ${PROJECT_SOURCE_DIR}/data/samples ${_tkv_cli_emulated}
            ${group})
  set_tests_properties(cli_${group} PROPERTIES LABELS cli TIMEOUT 600)
endforeach()
