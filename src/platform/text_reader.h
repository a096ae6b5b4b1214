// Reads a text file line by line: a line ends with LF or CR LF, a Ctrl-Z (code 26) ends the
// file, and a line may have any length. A UTF-8 byte-order mark at the start, which editors save
// before UTF-8 text, is skipped; all other bytes pass unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace szl {

class TTextReader {
 public:
  explicit TTextReader(std::unique_ptr<TByteSource> source) : source_(std::move(source)) {}
  // A file that holds more than `limit` bytes is a fault: TFault with `too_long` once the reader
  // comes to the byte after them (the bytes after a Ctrl-Z are never read), so that a file of
  // any size costs bounded time.
  TTextReader(std::unique_ptr<TByteSource> source, size_t limit, std::string too_long)
      : source_(std::move(source)), limit_(limit), too_long_(std::move(too_long)) {}

  // Reads the next line into `line` without its line end, keeping at most `keep` bytes of it
  // (the rest of a longer line is read and dropped, so memory stays bounded). False at the end
  // of the file. Throws TFault on a read error.
  bool ReadLine(std::string& line, size_t keep = std::string::npos);

 private:
  bool Fill();
  void SkipByteOrderMark();
  size_t ReadSource(char* at, size_t capacity);
  std::unique_ptr<TByteSource> source_;
  size_t limit_ = std::string::npos;
  std::string too_long_;
  size_t taken_ = 0;  // bytes read from the source so far
  // Left uninitialised: only the bytes a read put there are looked at, and clearing 64 KiB for
  // every file read was a tenth of a run's instructions.
  std::array<char, 65536> buffer_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  size_t pos_ = 0;
  size_t end_ = 0;
  bool done_ = false;
  bool started_ = false;
};

}  // namespace szl
