// A fault that no step of a run handles: an integer text that is not an integer, or an I/O
// error on a file or on standard output. It ends the process with exit code 1 and its one-line
// description on standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace szl {

class TFault : public std::runtime_error {
 public:
  explicit TFault(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace szl
