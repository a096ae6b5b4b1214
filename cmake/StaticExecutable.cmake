# The Linux release as one static executable: Snap7 (snap7_static), the C++ runtime, libgcc and
# the C library linked into szl-sensor, which then names no shared object and no loader, and so
# needs no C library of any version on the system that runs it: every x86_64 Linux kernel that
# the C library supports runs it, whatever its distribution and C library (glibc of any age,
# musl, none at all). A run starts without the loader's search, loading and relocation of
# shared objects, which took most of a short run's instructions.
#
# Position-independent (-static-pie): the kernel places it at a random address as it does a
# shared object, so a fault in the handling of a PLC's answers does not meet code at a known
# place. It relocates itself at its start, which a static executable at a fixed address does not:
# some 25,000 instructions and 6 page faults, 0.18 ms of a run that fails at once on the machine
# of docs/measurements.md, where that is set beside what the random address is worth.
#
# The C library's parts that load shared objects at run time (NSS, iconv's modules, dlopen) are
# never called: the sensor and Snap7 take a numeric address and need no name lookup; a link
# that came to need them would warn, and the build treats that warning as an error.
#
# On for the linux-package preset and the release packages that tests/package builds; off for
# every other build, which keeps libsnap7.so, and never with an installed Snap7 (no objects to
# link), the sanitizers (whose runtimes are shared objects) or Windows (docs/measurements.md has
# the Windows executable with Snap7 linked in, which gained nothing under Wine).
option(SZL_STATIC_EXECUTABLE
       "Link szl-sensor as one static position-independent executable with Snap7 in it" OFF)
if(SZL_STATIC_EXECUTABLE AND (WIN32 OR SZL_SNAP7_ROOT OR SZL_FUZZ OR
                              CMAKE_CXX_FLAGS MATCHES "-fsanitize"))
  message(FATAL_ERROR "SZL_STATIC_EXECUTABLE is for a Linux build of Snap7's sources without "
                      "sanitizers")
endif()

# szl_link_static_executable(<target> <library>...): the target compiled position-independent
# and linked as one static PIE with the libraries given; only the parts used are kept.
function(szl_link_static_executable target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_compile_options(${target} PRIVATE -fPIE)
  target_link_options(${target} PRIVATE -static-pie -Wl,--gc-sections -Wl,--fatal-warnings)
endfunction()
