# Installation into a temporary prefix, with consumers built against it.
if(NOT TKV_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install_and_consume
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
endif()
