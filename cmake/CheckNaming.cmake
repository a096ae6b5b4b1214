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
# One clang-tidy a file, as many at once as there are cores: the check is the suite's longest
# test when run one file after the other.
cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
list(JOIN FILES "\n" _list)
string(MD5 _id "${FILES}")
set(_list_file "${BUILD_DIR}/naming-check-${_id}.txt")
file(WRITE "${_list_file}" "${_list}\n")
execute_process(
  COMMAND xargs -d "\\n" -P ${_cores} -n 1 ${CLANG_TIDY} -p ${BUILD_DIR} --quiet
          --checks=-*,readability-identifier-naming "--header-filter=^${_root}/(src|tools|bench)/"
          --warnings-as-errors=* --extra-arg=-Wno-unknown-warning-option
  INPUT_FILE "${_list_file}"
  RESULT_VARIABLE _result OUTPUT_VARIABLE _faults ERROR_VARIABLE _err)
file(REMOVE "${_list_file}")
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Names outside the convention of .clang-tidy:\n${_faults}${_err}")
endif()
list(LENGTH FILES _count)
message(STATUS "${_count} files follow the naming convention")
