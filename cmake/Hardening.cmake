# The hardening that Debian builds its packages with, for every Linux target of this build:
#   - `-z now`: the loader binds every symbol at the start, so that the relocations are made
#     read-only (with the linker's default `-z relro`) before the program runs;
#   - `-D_FORTIFY_SOURCE=2`: the C library checks the sizes of the buffers that memcpy, read,
#     snprintf and the like write, where the compiler knows them. It needs the optimiser, so only
#     the optimised builds have it, and not the sanitizer and fuzz builds, whose runtimes check
#     those calls themselves. A level that the compiler defines by itself is replaced.
# Both were measured to cost nothing that the benchmark can see (docs/measurements.md).
# Windows has neither: MinGW's fortified functions need libssp, which the release does not ship.
option(SZL_HARDENING "Link with -z now and compile optimised builds with _FORTIFY_SOURCE=2" ON)
if(WIN32 OR NOT SZL_HARDENING)
  return()
endif()

add_link_options(LINKER:-z,now)

if(NOT SZL_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
