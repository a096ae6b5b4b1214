# cmake -DSOURCE_DIR=<project root> -DWORK_DIR=<scratch folder> -DSNAP7_TARBALL=<verified tarball>
#       -P CheckNamingInCopy.cmake
# The naming tests of a copy of the project that lies below a folder named src, as a clone in
# ~/src/szl-sensor does: their header filter must name the project's own folders, not whatever
# folder of the clone's path happens to be called src, tools or bench.
foreach(_var SOURCE_DIR WORK_DIR SNAP7_TARBALL)
  if(NOT ${_var})
    message(FATAL_ERROR "${_var} is not set")
  endif()
endforeach()
set(_copy "${WORK_DIR}/src/szl-sensor")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${_copy}")
# The sources as a clone holds them: no build trees, no repository.
file(COPY "${SOURCE_DIR}/" DESTINATION "${_copy}"
     PATTERN ".git" EXCLUDE PATTERN "build" EXCLUDE PATTERN "out" EXCLUDE)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${_copy}" -B "${_copy}/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
          "-DSZL_SNAP7_TARBALL=${SNAP7_TARBALL}"
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the copy under ${WORK_DIR}/src did not configure:\n${_out}")
endif()
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${_copy}/build" -R "^Naming\\.(src|tools|bench)$" -j 3
          --output-on-failure --no-tests=error
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the naming tests fail in a copy under ${WORK_DIR}/src:\n${_out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "the naming tests pass in a copy under a folder named src")
