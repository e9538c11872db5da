# Installation: libraries, header, tool, manual page, jar, pkg-config file
# and a CMake package (find_package(tkv) gives tkv::tkv).
include(CMakePackageConfigHelpers)

install(TARGETS tkv tkv_static tkv_cli
  EXPORT tkvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tkv.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/cli/tkv.1)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/tkv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(EXPORT tkvTargets
  NAMESPACE tkv::
  FILE tkvTargets.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tkv)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tkvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tkvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tkv)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tkvConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tkvConfig.cmake ${PROJECT_BINARY_DIR}/tkvConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tkv)

file(RELATIVE_PATH TKV_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tkv.pc.in ${PROJECT_BINARY_DIR}/tkv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tkv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET tkv_jar)
  install_jar(tkv_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
