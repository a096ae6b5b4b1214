// Whole files as strings, for the tests and the benchmark that look at what the sensor and the
// peers left behind or lay out what it reads, and the programs of this build.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace szl::test {

// The file's bytes as they are; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
// Writes the bytes as they are, making the folders on the way.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

// What passed between the making of the file and its last change: for a trace file that a run
// made, the run's own time from its start to its last line, without its process's start and
// end around it. None where the file system does not record when a file was made.
std::optional<std::chrono::steady_clock::duration> TimeFromMakingToLastChange(
    const std::filesystem::path& path);

// Path of a built program (or of anything else below the build directory), from the build
// directory this code was compiled for.
std::string BuiltProgram(const std::string& name);

}  // namespace szl::test
