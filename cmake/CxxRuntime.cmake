# How the Linux build links the C++ runtime: into szl-sensor and into libsnap7.so, each its own
# copy (-static-libstdc++ -static-libgcc), so that neither needs a particular libstdc++ of the
# system and a run loads and relocates no shared libstdc++ at its start.
#
# Two copies of the runtime in one process must never meet: libsnap7.so exports Snap7's C API
# and nothing else (the names of snap7.def, the Windows DLL's export list; that rule is with the
# target, in Snap7.cmake), so that neither its runtime nor its own C++ classes can take the place
# of a program's. Nothing of C++ crosses that API: its types are C structures, integers and C
# function pointers; Snap7 throws no exception of its own, and it shields the callbacks it makes
# into a program with catch (...). Memory running out in Cli_Create gives no client (our patch
# 0022) rather than std::bad_alloc across the API, which the other runtime could not catch;
# Srv_Create and Par_Create, which the sensor does not call, would still send it.
#
# Programs that only link libsnap7.so (plc-sim, the tests, the benchmark's floor) keep the shared
# runtime, as a program a user writes against the library would.
#
# Off for the sanitizer and fuzz builds, which keep the link their runtimes are made for, and
# without meaning for Windows, whose toolchain file links its runtime in already.
set(_static_default ON)
if(WIN32 OR SZL_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(_static_default OFF)
endif()
option(SZL_STATIC_CXX_RUNTIME
       "Link the C++ runtime into szl-sensor and libsnap7.so, which then exports Snap7's C API only"
       ${_static_default})
if(WIN32)
  set(SZL_STATIC_CXX_RUNTIME OFF)
endif()

# szl_link_own_cxx_runtime(<target>): the C++ runtime and libgcc linked into the target, their
# symbols its own: none is exported, not even for a library that asks for one (an installed
# libsnap7.so that needs the shared runtime gets that one). Only the parts that the target uses
# are kept (--gc-sections), so that it needs no C library newer than they do: std::random_device,
# which nothing here uses, would need glibc 2.36 for arc4random.
function(szl_link_own_cxx_runtime target)
  if(SZL_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                                          -Wl,--exclude-libs,ALL -Wl,--gc-sections)
  endif()
endfunction()
