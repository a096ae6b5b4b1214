# szl_warnings(<target>): our own code is held to warnings-as-errors; third-party code is not.
function(szl_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wold-style-cast -Werror)
  endif()
endfunction()
