// Whole files as strings, for the tests and the benchmark that look at what the sensor and the
// peers left behind.
#pragma once

#include <filesystem>
#include <string>

namespace szl::test {

// The file's bytes as they are; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace szl::test
