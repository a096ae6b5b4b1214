# What tests ask of CTest, each said once.

# Tests that listen on port 102 of loopback addresses (plc-sim, s7-peer, a listener of their
# own) need root or a network namespace of their own. szl_needs_port_102(<target>) runs the
# target's tests, and the discovery of its GoogleTest cases, through tests/support/in-netns.sh:
# as root as they are, otherwise in an unprivileged user and network namespace with loopback up.
function(szl_needs_port_102 target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/in-netns.sh")
endfunction()

# The suite mostly waits (on peers, Wine, time-outs), so it runs more jobs than there are cores,
# and its longest tests must start first or they end the run alone. CTest starts tests by their
# COST, highest first, and keeps each test's measured time for the next run; these costs serve a
# fresh build tree. szl_test_cost(<seconds> <test>...) sets the COST of tests that
# gtest_discover_tests finds when the tests are built: call it after gtest_discover_tests, in the
# same folder, so that its list is read first. A name that is not found is passed over.
function(szl_test_cost seconds)
  string(MD5 _id "${ARGN}")
  set(_file "${CMAKE_CURRENT_BINARY_DIR}/test-cost-${_id}.cmake")
  set(_text "")
  foreach(_test IN LISTS ARGN)
    string(APPEND _text "set_tests_properties([=[${_test}]=] PROPERTIES COST ${seconds})\n")
  endforeach()
  file(WRITE "${_file}" "${_text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_file}")
endfunction()

# What starts the build of a tree of its own (the release packages that the tests take apart):
# a make started by a command gets no share of the outer make's jobs, so it and the builds that
# CPack starts are given as many as there are cores, as Ninja takes by itself.
include(ProcessorCount)
ProcessorCount(_szl_cores)
if(_szl_cores EQUAL 0)
  set(_szl_cores 1)
endif()
set(SZL_SUB_BUILD ${CMAKE_COMMAND} -E env CMAKE_BUILD_PARALLEL_LEVEL=${_szl_cores})
