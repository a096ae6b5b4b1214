# What both release packages hold besides their programs, and how CPack makes them: the sample
# profiles in examples/ (the admin copies one beside the sensor under a name of their own, so
# that no file of the package is ever edited and an upgrade may replace every one), the admin's
# README (from README.txt.in beside the calling file), the manual, our
# license and Snap7's notice, all in `component`, packed by `generator` into one archive named
# `file_name` whose single top-level folder has that name too. Texts get the line ends of `newline_style` (LF or CRLF).
# A macro, so that CPack is included in the calling directory.
include(${CMAKE_CURRENT_LIST_DIR}/Snap7Notice.cmake)

macro(szl_release_package component generator file_name newline_style)
  file(GLOB _profiles CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.Prf")
  install(FILES ${_profiles} DESTINATION examples COMPONENT ${component} EXCLUDE_FROM_ALL)

  configure_file(README.txt.in "${CMAKE_CURRENT_BINARY_DIR}/README.txt" @ONLY
                 NEWLINE_STYLE ${newline_style})
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" DESTINATION . COMPONENT ${component}
          EXCLUDE_FROM_ALL)

  # The manual, written once in docs/manual.md, as a text of the platform's line ends.
  configure_file("${PROJECT_SOURCE_DIR}/docs/manual.md" "${CMAKE_CURRENT_BINARY_DIR}/manual.txt"
                 @ONLY NEWLINE_STYLE ${newline_style})
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/manual.txt" DESTINATION . COMPONENT ${component}
          EXCLUDE_FROM_ALL)

  # Our own license (MIT), beside Snap7's texts.
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt" @ONLY
                 NEWLINE_STYLE ${newline_style})
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt" DESTINATION licenses/szl-sensor
          COMPONENT ${component} EXCLUDE_FROM_ALL)

  szl_install_snap7_notice(${component} SNAP7-SOURCES.txt.in ${newline_style})

  set(CPACK_GENERATOR ${generator})
  set(CPACK_PACKAGE_NAME szl-sensor)
  set(CPACK_PACKAGE_VENDOR szl-sensor)
  set(CPACK_PACKAGE_FILE_NAME "${file_name}")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${component})
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endmacro()
