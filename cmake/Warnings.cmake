# szl_warnings(<target>): our own code is held to warnings-as-errors; third-party code is not.
function(szl_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wold-style-cast -Werror)
    # GCC 12 at -O3 reports overlaps and out-of-bounds copies inside the standard library's own
    # string and vector code that cannot happen (GCC bugs 105329, 105651); they stay warnings
    # there, not errors.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                               -Wno-error=stringop-overflow)
    endif()
  endif()
endfunction()
