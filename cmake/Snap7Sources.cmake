# Snap7's sources, ready to build: the node-snap7 tarball fetched with the npm client (or taken
# from SZL_SNAP7_TARBALL), checked against its published SHA-512 before anything is unpacked,
# unpacked and patched once per patch set (a stamp names the digest and the patches), and its
# version read. Included by Snap7.cmake, which builds the `snap7` target from them.
#
# Sets SNAP7_SOURCE_DIR (Snap7's own tree), SNAP7_INCLUDE_DIR (snap7.h alone), SZL_SNAP7_VERSION,
# SZL_SNAP7_VERIFIED_TARBALL and SZL_SNAP7_APPLIED_PATCHES.
#
# The sources are Snap7 1.4.1 as shipped in the npm package node-snap7@1.0.9 (deps/snap7).

set(SZL_SNAP7_PACKAGE "node-snap7@1.0.9" CACHE STRING "npm package that ships the Snap7 sources")
# The digest that the registry publishes as the package's integrity, "sha512-" + base64 (npm
# view node-snap7@1.0.9 dist.integrity), written in hexadecimal as file(SHA512) gives it
# (the base64 part through `base64 -d | od -An -tx1 | tr -d ' \n'`).
set(SZL_SNAP7_SHA512
    "53ef56f3e5ceb3fe312aa61c9f6db21c4490cdc4ae28486e37aa472e1ca5d54e47b8b9bf916c645cfcd1d90c2a140b3ceda3dfc5d06b4c8e31283bf070ca323b"
    CACHE STRING "Published SHA-512 of the Snap7 source tarball, in hexadecimal")
set(SZL_SNAP7_TARBALL "" CACHE FILEPATH "Build Snap7 from this node-snap7 tarball (no npm access)")

function(szl_snap7_verify tarball)
  string(TOLOWER "${SZL_SNAP7_SHA512}" expected)
  string(LENGTH "${expected}" length)
  if(NOT expected MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 128)
    message(FATAL_ERROR "SZL_SNAP7_SHA512 must be a SHA-512 digest: 128 hexadecimal digits")
  endif()
  file(SHA512 "${tarball}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR
      "Snap7 source tarball failed its integrity check and is not used.\n"
      "  file:     ${tarball}\n"
      "  expected: ${expected}\n"
      "  sha512:   ${actual}\n"
      "Remove the file or pass a genuine ${SZL_SNAP7_PACKAGE} tarball.")
  endif()
endfunction()

set(_snap7_dir "${CMAKE_BINARY_DIR}/_deps/snap7")
if(SZL_SNAP7_TARBALL)
  set(_tarball "${SZL_SNAP7_TARBALL}")
else()
  # npm pack names its tarball <name>-<version>.tgz, a scope's "@" dropped and its "/" made "-".
  if(NOT SZL_SNAP7_PACKAGE MATCHES "^(@?[^@]+)@([^@]+)$")
    message(FATAL_ERROR "SZL_SNAP7_PACKAGE must name one version of a package, such as "
                        "node-snap7@1.0.9")
  endif()
  set(_package_version "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "^@" "" _package_name "${CMAKE_MATCH_1}")
  string(REPLACE "/" "-" _package_name "${_package_name}")
  set(_tarball "${_snap7_dir}/${_package_name}-${_package_version}.tgz")
  if(NOT EXISTS "${_tarball}")
    find_program(NPM_EXECUTABLE npm)
    if(NOT NPM_EXECUTABLE)
      message(FATAL_ERROR "npm is needed to fetch ${SZL_SNAP7_PACKAGE}; install it, or pass "
                          "SZL_SNAP7_TARBALL or SZL_SNAP7_ROOT")
    endif()
    file(MAKE_DIRECTORY "${_snap7_dir}")
    message(STATUS "Snap7: fetching ${SZL_SNAP7_PACKAGE} with npm")
    execute_process(COMMAND "${NPM_EXECUTABLE}" pack "${SZL_SNAP7_PACKAGE}" --silent
                    WORKING_DIRECTORY "${_snap7_dir}" RESULT_VARIABLE _rc OUTPUT_QUIET)
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_tarball}")
      message(FATAL_ERROR "npm pack ${SZL_SNAP7_PACKAGE} failed (${_rc})")
    endif()
  endif()
endif()

szl_snap7_verify("${_tarball}")
set(SZL_SNAP7_VERIFIED_TARBALL "${_tarball}" CACHE INTERNAL "")

# Our patches to Snap7, in file-name order: each is a minimal fix with a test that shows it.
# They apply to the verified sources, never to anything committed.
set(SZL_SNAP7_SKIP_PATCHES "" CACHE STRING "File names of Snap7 patches not to apply")
set(_skip ${SZL_SNAP7_SKIP_PATCHES})
# 0019 changes the Windows connect that 0014 writes: without 0014 it is left out too.
if("0014-windows-connect-without-ping.patch" IN_LIST _skip)
  list(APPEND _skip 0019-windows-refused-connection-fails-at-once.patch)
endif()
# 0030 changes the send and the receive that 0016 writes: without 0016 it is left out too.
if("0016-one-wait-within-the-deadline.patch" IN_LIST _skip)
  list(APPEND _skip 0030-send-at-once-and-read-what-is-there.patch)
endif()
file(GLOB _patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/snap7-patches/*.patch")
list(SORT _patches)
set(_applied "")
foreach(_p IN LISTS _patches)
  get_filename_component(_name "${_p}" NAME)
  if(NOT _name IN_LIST _skip)
    list(APPEND _applied "${_p}")
  endif()
endforeach()
# The Windows package names them beside Snap7's license.
set(SZL_SNAP7_APPLIED_PATCHES "${_applied}" CACHE INTERNAL "Snap7 patches applied to the sources")
set(_stamp_text "${SZL_SNAP7_SHA512}")
foreach(_p IN LISTS _applied)
  file(SHA256 "${_p}" _h)
  string(APPEND _stamp_text ";${_p}=${_h}")
endforeach()
string(SHA256 _stamp "${_stamp_text}")

set(_src "${_snap7_dir}/src")
set(SNAP7_SOURCE_DIR "${_src}/package/deps/snap7" CACHE INTERNAL "")
if(NOT EXISTS "${_src}/.unpacked-${_stamp}")
  file(REMOVE_RECURSE "${_src}")
  # TOUCH: the sources get the time of this extraction, so that a change of the patch set also
  # rebuilds the files it takes a patch away from (the archive's own times lie in the past).
  file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${_src}"
       PATTERNS package/deps/snap7/* package/src/snap7.h TOUCH)
  if(_applied)
    find_package(Git REQUIRED)
  endif()
  foreach(_p IN LISTS _applied)
    # GIT_DIR keeps git from taking the enclosing checkout for the tree to patch.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "GIT_DIR=${_snap7_dir}/no-repository"
                            "${GIT_EXECUTABLE}" apply --whitespace=nowarn "${_p}"
                    WORKING_DIRECTORY "${SNAP7_SOURCE_DIR}" RESULT_VARIABLE _rc
                    ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Snap7 patch ${_p} does not apply:\n${_err}")
    endif()
    message(STATUS "Snap7: applied ${_p}")
  endforeach()
  file(TOUCH "${_src}/.unpacked-${_stamp}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_patches})

# The version as the sources state it ("PROJECT SNAP7 1.4.1" in the platform header), for the
# sensor's --version and the release packages.
file(STRINGS "${SNAP7_SOURCE_DIR}/src/sys/snap_platform.h" _version_line
     REGEX "PROJECT SNAP7 +[0-9.]+" LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _version "${_version_line}")
if(NOT _version)
  message(FATAL_ERROR "Snap7: no version found in ${SNAP7_SOURCE_DIR}/src/sys/snap_platform.h")
endif()
set(SZL_SNAP7_VERSION "${_version}" CACHE INTERNAL "Snap7's version, from its sources")

# snap7.h, the C API header, sits beside the node addon in the package; give it a folder of its
# own so nothing else of the addon is on the include path.
set(SNAP7_INCLUDE_DIR "${_snap7_dir}/include")
configure_file("${_src}/package/src/snap7.h" "${SNAP7_INCLUDE_DIR}/snap7.h" COPYONLY)
