# cmake -DCLANG_TIDY=<clang-tidy> -DBUILD_DIR=<build tree> -DFILES=<a;b;...> -P CheckNaming.cmake
# Holds the sources to the one naming convention written in .clang-tidy, with clang-tidy's
# identifier-naming check alone, over the build tree's compile commands.
if(NOT FILES)
  message(FATAL_ERROR "no sources to check")
endif()
set(_faults "")
foreach(_file IN LISTS FILES)
  execute_process(
    COMMAND ${CLANG_TIDY} -p ${BUILD_DIR} --quiet --checks=-*,readability-identifier-naming
            "--header-filter=/(src|tools|bench)/"
            --warnings-as-errors=* --extra-arg=-Wno-unknown-warning-option ${_file}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _result EQUAL 0)
    string(APPEND _faults "${_out}")
  endif()
endforeach()
if(_faults)
  message(FATAL_ERROR "Names outside the convention of .clang-tidy:\n${_faults}")
endif()
list(LENGTH FILES _count)
message(STATUS "${_count} files follow the naming convention")
