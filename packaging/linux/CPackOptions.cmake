# Read by cpack for each generator, after CPackConfig.cmake: the tarball unpacks into a folder of
# its own name, the .deb and the .rpm install the same files into one folder of the system, and
# the .deb adds Debian's own files in /usr/share.
if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CPACK_SZL_INSTALL_DIR}")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_COMPONENTS_ALL "${CPACK_SZL_DEBIAN_COMPONENT}")
endif()
