// Whole files as strings, for the tests and the benchmark that look at what the sensor and the
// peers left behind or lay out what it reads, and the programs of this build.
#pragma once

#include <filesystem>
#include <string>

namespace szl::test {

// The file's bytes as they are; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
// Writes the bytes as they are, making the folders on the way.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

// Path of a built program (or of anything else below the build directory), from the build
// directory this code was compiled for.
std::string BuiltProgram(const std::string& name);

}  // namespace szl::test
