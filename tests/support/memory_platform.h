// An in-memory platform for unit tests: files kept in a map, standard output and error
// collected as the run's output buffers hand them over, a settable clock and recorded pauses that
// move the time since the start on. A path can be made to fail on open, read or write.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/stdout_buffer.h"

namespace szl::test {

// Hands out a text in chunks of a given size, so that line ends and CR LF pairs fall across
// reads; with `fail`, every read is an I/O error.
class ChunkSource final : public TByteSource {
 public:
  ChunkSource(std::string content, size_t chunk, bool fail = false)
      : content_(std::move(content)), chunk_(chunk), fail_(fail) {}
  size_t Read(char* buffer, size_t capacity) override;
  bool SkipToLast(size_t count) override;

 private:
  std::string content_;
  size_t chunk_;
  bool fail_;
  size_t pos_ = 0;
};

class MemoryPlatform : public TPlatform {
 public:
  std::vector<std::string> args;
  std::string program = "szl-sensor.exe";
  std::string current_dir = "D:\\Sensors";
  std::map<std::string, std::string> files;  // path text -> content
  std::set<std::string> unopenable;          // OpenRead throws for these
  std::set<std::string> unreadable;          // Read throws for these
  std::set<std::string> uncreatable;         // CreateText gives null for these
  std::map<std::string, int> line_limits;    // a created file takes this many lines, then fails
  std::vector<std::string> opened;           // every path opened for reading, in order
  std::string flushed_out;  // what reached standard output: only the bytes flushed so far
  std::string err;
  TTimeOfDay clock{12, 34, 56};
  int64_t elapsed_ms = 0;  // the time since the start; every pause adds to it
  std::vector<int> pauses;
  // Every write to standard output or error and every pause, in order: "out:" + bytes,
  // "err:" + bytes, "pause:" + milliseconds.
  std::vector<std::string> calls;
  bool fail_stdout = false;
  int64_t output_deadline_ms = -1;  // what BoundOutputWaits was last given; -1: never called

  // Flushes the bytes that the buffers over this platform hold, then gives flushed_out: all
  // of standard output so far.
  std::string& FlushOut();

  // Marks `dir` as a base directory: the program's own file is in it.
  void InstallIn(const std::string& dir) { files[dir + "\\" + program] = "MZ"; }

  std::vector<std::string> Arguments() override { return args; }
  std::string ProgramFileName() override { return program; }
  std::string CurrentDir() override { return current_dir; }
  bool FileExists(const std::string& path) override {
    return CanNameFile(path) && files.count(path) > 0;
  }
  std::unique_ptr<TByteSource> OpenRead(const std::string& path) override;
  std::unique_ptr<TTextFile> CreateText(const std::string& path) override;
  TTimeOfDay LocalTime() override { return clock; }
  int64_t MillisecondsSinceStart() override { return elapsed_ms; }
  void WriteStdout(std::string_view bytes) override;
  void WriteStderr(std::string_view bytes) override;
  void BoundOutputWaits(int64_t deadline_ms) override { output_deadline_ms = deadline_ms; }
  void Pause(int milliseconds) override;
  void WriteAtTerminatingSignal(TStdoutBuffer& buffer) override { buffers_.push_back(&buffer); }
  void StopWritingAtTerminatingSignal(TStdoutBuffer& buffer) override;

 private:
  std::vector<TStdoutBuffer*> buffers_;  // the live buffers over this platform, oldest first
};

}  // namespace szl::test
