# Builds for Linux on x86_64 against Debian 11's C library (glibc 2.31) and GCC 10's C++
# runtime, as browsers build their Linux releases against an old sysroot: a program linked
# against a C library runs on that version and every later one, never on an earlier one. The
# Linux release package is built this way (the linux-package preset, and the tarball that
# tests/package tests); see DebianSysroot.cmake for where the sysroot comes from.
#
# The compiler is the machine's clang with --target and --sysroot: it then takes the start
# files, libgcc.a, libgcc_eh.a, libstdc++.a and the headers from the sysroot's GCC 10 and
# nothing from the machine's own GCC or C library. (A GCC of the machine does not keep to a
# sysroot here: it links the machine's own libc.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)

# CMake's checks of the compiler are projects of their own that read this file again: they get
# the sysroot that the build made, and never fetch.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SZL_SYSROOT_DIR)
get_property(_szl_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _szl_in_try_compile)
  set(SZL_SYSROOT_DIR "${CMAKE_BINARY_DIR}/_deps/debian-bullseye/sysroot" CACHE PATH
      "The Debian 11 sysroot that the release build is made against (made at configure)")
  # The verified .deb files are kept for the user, as npm keeps its packages, so that every
  # build tree takes them from there, also one configured without a network.
  if(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
    set(_szl_debs "$ENV{XDG_CACHE_HOME}/szl-sensor/debian-bullseye")
  elseif(IS_ABSOLUTE "$ENV{HOME}" AND NOT "$ENV{HOME}" STREQUAL "/")
    set(_szl_debs "$ENV{HOME}/.cache/szl-sensor/debian-bullseye")
  else()
    set(_szl_debs "${CMAKE_BINARY_DIR}/_deps/debian-bullseye/debs")
  endif()
  set(SZL_SYSROOT_DEB_DIR "${_szl_debs}" CACHE PATH
      "Where the sysroot's .deb files are kept, and fetched into when they are not there")
  include(${CMAKE_CURRENT_LIST_DIR}/DebianSysroot.cmake)
  szl_debian_sysroot("${SZL_SYSROOT_DIR}" "${SZL_SYSROOT_DEB_DIR}")
endif()
set(CMAKE_SYSROOT "${SZL_SYSROOT_DIR}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A library is named in NEEDED only when something uses it, as Debian's GCC links by default.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--as-needed")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--as-needed")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--as-needed")
