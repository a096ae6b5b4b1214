#include "platform/text_reader.h"

#include <algorithm>
#include <string_view>

#include "platform/fault.h"

namespace szl {
namespace {
constexpr char kCtrlZ = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

// Reads no byte beyond the limit until every byte before it has been taken without an end of
// the file; then one more byte is the fault.
size_t TTextReader::ReadSource(char* at, size_t capacity) {
  if (taken_ == limit_) {
    char extra = 0;
    if (source_->Read(&extra, 1) > 0) throw TFault(too_long_);
    return 0;
  }
  const size_t n = source_->Read(at, std::min(capacity, limit_ - taken_));
  taken_ += n;
  return n;
}

bool TTextReader::Fill() {
  if (done_) return false;
  pos_ = 0;
  end_ = ReadSource(buffer_.data(), buffer_.size());
  if (end_ == 0) done_ = true;
  return end_ > 0;
}

// Reads until the buffer holds as many bytes as the mark, or the file ends, and steps over the
// mark when it is there.
void TTextReader::SkipByteOrderMark() {
  while (end_ < kByteOrderMark.size() && !done_) {
    const size_t n = ReadSource(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) done_ = true;
    end_ += n;
  }
  if (std::string_view(buffer_.data(), end_).substr(0, kByteOrderMark.size()) == kByteOrderMark)
    pos_ = kByteOrderMark.size();
}

bool TTextReader::ReadLine(std::string& line, size_t keep) {
  line.clear();
  if (!started_) {
    started_ = true;
    SkipByteOrderMark();
  }
  bool any = false;         // something of this line was read: a byte or its line end
  bool pending_cr = false;  // a CR was dropped from `line` because it may begin CR LF
  size_t length = 0;        // the line's true length, also beyond `keep`
  auto append = [&](const char* from, size_t n) {
    if (length < keep) line.append(from, std::min(n, keep - length));
    length += n;
  };
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    const char* start = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* hit = std::find_if(start, stop, [](char c) { return c == '\n' || c == kCtrlZ; });
    if (hit != start) {
      if (pending_cr) append("\r", 1);
      pending_cr = false;
      any = true;
      size_t n = static_cast<size_t>(hit - start);
      if (start[n - 1] == '\r') {  // hold back a CR: it is part of CR LF if LF follows
        pending_cr = true;
        --n;
      }
      append(start, n);
    }
    pos_ = static_cast<size_t>(hit - buffer_.data());
    if (hit == stop) continue;
    if (*hit == kCtrlZ) {
      done_ = true;
      pos_ = end_;
      break;
    }
    ++pos_;  // the LF
    return true;
  }
  if (pending_cr) append("\r", 1);
  return any;
}

}  // namespace szl
