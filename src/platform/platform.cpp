#include "platform/platform.h"

#include <cstring>

namespace szl {

void TPlatform::WriteStdout(std::string_view bytes) {
  if (bytes.empty()) return;
  size_t held = held_size_.load(std::memory_order_relaxed);
  if (bytes.size() > kStdoutCapacity - held) {
    FlushStdout();
    held = 0;
    if (bytes.size() > kStdoutCapacity) {
      WriteStdoutNow(bytes);
      return;
    }
  }
  std::memcpy(held_.get() + held, bytes.data(), bytes.size());
  // Published after the copy: a signal handler sees the bytes before or after, never half.
  held_size_.store(held + bytes.size(), std::memory_order_release);
}

void TPlatform::FlushStdout() {
  // Emptied before the write, so that neither a failure nor a signal handler during the write
  // hands these bytes on a second time.
  const size_t held = held_size_.exchange(0, std::memory_order_acq_rel);
  if (held > 0) WriteStdoutNow({held_.get(), held});
}

void TPlatform::WriteStderr(std::string_view bytes) {
  FlushStdout();
  WriteStderrNow(bytes);
}

void TPlatform::Pause(int milliseconds) {
  FlushStdout();
  PauseNow(milliseconds);
}

}  // namespace szl
