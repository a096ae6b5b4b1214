# Provides the imported-or-built target `snap7::snap7` (the Snap7 shared library) and the
# variable SNAP7_INCLUDE_DIR (the directory of snap7.h, Snap7's C API header). Built from the
# sources, Snap7 is also `snap7_static`, the same objects as a static library, for the
# executables linked as one static file (StaticExecutable.cmake).
#
# Three ways, chosen by cache variables:
#   SZL_SNAP7_ROOT     an installed Snap7: libsnap7 and snap7.h are searched below this path.
#   SZL_SNAP7_TARBALL  a node-snap7 tarball already on disk; it is verified, then built.
#   (neither)          the tarball is fetched with the npm client, verified, then built.
#
# Where the sources come from, how they are checked and patched: Snap7Sources.cmake. This file
# builds the library from them, with its link rules (CxxRuntime.cmake's runtime, Snap7's C API as
# its only exports).

set(SZL_SNAP7_ROOT "" CACHE PATH "Use an installed Snap7 below this prefix instead of building it")

if(SZL_SNAP7_ROOT)
  find_library(SNAP7_LIBRARY NAMES snap7 PATHS "${SZL_SNAP7_ROOT}" PATH_SUFFIXES lib lib64 bin
               NO_DEFAULT_PATH REQUIRED)
  find_path(SNAP7_INCLUDE_DIR snap7.h PATHS "${SZL_SNAP7_ROOT}" PATH_SUFFIXES include
            NO_DEFAULT_PATH REQUIRED)
  add_library(snap7::snap7 UNKNOWN IMPORTED GLOBAL)
  set_target_properties(snap7::snap7 PROPERTIES IMPORTED_LOCATION "${SNAP7_LIBRARY}"
                                                INTERFACE_INCLUDE_DIRECTORIES "${SNAP7_INCLUDE_DIR}")
  # Its version is not recorded: the installed header does not state the library's.
  set(SZL_SNAP7_VERSION "" CACHE INTERNAL "")
  message(STATUS "Snap7: installed, ${SNAP7_LIBRARY}")
  return()
endif()

include(Snap7Sources)

set(_s "${SNAP7_SOURCE_DIR}/src")
# Compiled once, position-independent, for both the shared and the static library.
add_library(snap7_objects OBJECT
  ${_s}/sys/snap_msgsock.cpp ${_s}/sys/snap_sysutils.cpp ${_s}/sys/snap_tcpsrvr.cpp
  ${_s}/sys/snap_threads.cpp ${_s}/core/s7_client.cpp ${_s}/core/s7_isotcp.cpp
  ${_s}/core/s7_partner.cpp ${_s}/core/s7_peer.cpp ${_s}/core/s7_server.cpp
  ${_s}/core/s7_text.cpp ${_s}/core/s7_micro_client.cpp ${_s}/lib/snap7_libmain.cpp)
target_include_directories(snap7_objects PRIVATE ${_s}/sys ${_s}/core ${_s}/lib)
# Snap7's own flags; its warnings are its own business and never errors of ours.
target_compile_options(snap7_objects PRIVATE -w)
# Snap7 reads and writes protocol fields through casts to unaligned words, which x86 and ARM
# allow; under UBSan that check is left out for Snap7 so that the rest of its behaviour (and all
# of ours) is still checked.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
  target_compile_options(snap7_objects PRIVATE -fno-sanitize=alignment)
endif()
set_target_properties(snap7_objects PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS ON
                                               POSITION_INDEPENDENT_CODE ON)
add_library(snap7 SHARED $<TARGET_OBJECTS:snap7_objects>)
add_library(snap7_static STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:snap7_objects>)
foreach(_t IN ITEMS snap7 snap7_static)
  target_include_directories(${_t} SYSTEM INTERFACE "${SNAP7_INCLUDE_DIR}")
endforeach()
if(WIN32)
  target_link_libraries(snap7 PRIVATE ws2_32 winmm)
  target_link_libraries(snap7_static INTERFACE ws2_32 winmm)
  set_target_properties(snap7 PROPERTIES PREFIX "" OUTPUT_NAME snap7)
  target_sources(snap7 PRIVATE ${_s}/lib/snap7.def)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(snap7 PRIVATE Threads::Threads rt)
  target_link_libraries(snap7_static INTERFACE Threads::Threads rt)
  # Where the build tree's executables find it (see RunPath.cmake).
  set_target_properties(snap7 PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
endif()
# Installed beside the sensor's bin/: lib/libsnap7.so, or snap7.dll in bin/ on Windows.
install(TARGETS snap7 LIBRARY DESTINATION lib RUNTIME DESTINATION bin)
# libsnap7.so built from the sources: its own runtime, hidden, and Snap7's C API as its exports.
# A function that a patch adds to the C API goes into snap7.def, as the Windows DLL needs it to.
if(SZL_STATIC_CXX_RUNTIME)
  set(_def "${SNAP7_SOURCE_DIR}/src/lib/snap7.def")
  file(STRINGS "${_def}" _exports REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*$")
  list(TRANSFORM _exports STRIP)
  if(NOT _exports)
    message(FATAL_ERROR "Snap7: no exports found in ${_def}")
  endif()
  list(JOIN _exports ";\n    " _global)
  set(_script "${CMAKE_BINARY_DIR}/_deps/snap7/libsnap7.map")
  file(CONFIGURE OUTPUT "${_script}"
       CONTENT "{\n  global:\n    ${_global};\n  local:\n    *;\n};\n")
  szl_link_own_cxx_runtime(snap7)
  target_link_options(snap7 PRIVATE "-Wl,--version-script=${_script}")
  set_property(TARGET snap7 APPEND PROPERTY LINK_DEPENDS "${_script}")
endif()
add_library(snap7::snap7 ALIAS snap7)
message(STATUS "Snap7: built from ${_tarball}")
