// What follows from the running test's name: a name fit for a file, a folder and a loopback
// address of the test's own, so that tests run in parallel (ctest -j) each get their own files
// and servers. Defined with GoogleTest (szl_test_gtest), as are the constructors of SensorDir and
// S7Peer that take the test's name.
#pragma once

#include <filesystem>
#include <string>

#include "files.h"

namespace szl::test {

// "Suite.Test" of the running test, each "/" of a parameterized test made "_"; "none" outside
// a test.
std::string CurrentTestName();

// A loopback address (127.x.y.z) derived from the running test's name. `salt` separates several
// servers of one test.
std::string LoopbackAddressForCurrentTest(int salt = 0);
// The same for a name of the caller's, such as a suite's whose servers serve all its tests.
std::string LoopbackAddressFor(const std::string& name, int salt);

// `root`/<CurrentTestName()>, made anew: any earlier folder of that name is removed first.
std::filesystem::path FreshTestDir(const std::filesystem::path& root);

// Names each instance of a parameterized test after its case's `name`, for
// INSTANTIATE_TEST_SUITE_P.
struct ParamName {
  template <class TParamInfo>
  std::string operator()(const TParamInfo& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace szl::test
