# cmake -DCLANG_TIDY=<clang-tidy> -DBUILD_DIR=<build tree> -DSOURCE_DIR=<project root>
#       -DFILES=<a;b;...> -P CheckNaming.cmake
# Holds the sources to the one naming convention written in .clang-tidy, with clang-tidy's
# identifier-naming check alone, over the build tree's compile commands. Headers are checked
# where they lie below the project's own src/, tools/ and bench/: the filter begins with the
# project root, so that a clone's own path (~/src/szl-sensor) never brings tests/support's or
# Snap7's headers into it.
if(NOT FILES OR NOT SOURCE_DIR)
  message(FATAL_ERROR "no sources to check, or no project root")
endif()
# The root as a regular expression that matches it alone.
string(REGEX REPLACE "([][.*+?^$(){}|\\])" "\\\\\\1" _root "${SOURCE_DIR}")
set(_faults "")
foreach(_file IN LISTS FILES)
  execute_process(
    COMMAND ${CLANG_TIDY} -p ${BUILD_DIR} --quiet --checks=-*,readability-identifier-naming
            "--header-filter=^${_root}/(src|tools|bench)/"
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
