/*
 * Gives the line flavours their shared output path. Each line goes to standard output at once with
 * CR LF, so Finish and Fault have nothing left to write and the exit codes are simply 0 and 1.
 * TPlainLineOutput adds what Statistic and ConText write alike: "# " summaries, "# Error: " lines
 * and a closing empty line, with nothing at Begin or on an abort.
 */
#include "output/output_lines.h"

#include "base/texts.h"

namespace szl {
namespace {
// The characters that ChannelKey turns into "_", one character after another.
constexpr std::string_view kKeyCharacters = " /\\[]*():";
}  // namespace

void WriteOutputLine(RunSettings& settings, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  settings.Stdout.Write(line);
}

std::string ChannelKey(std::string_view name) {
  std::string key(name);
  for (char c : kKeyCharacters) {
    // Each search starts again at the front after a replacement; the loop ends because "_" is not
    // in the set.
    for (size_t p = key.find(c); p != std::string::npos; p = key.find(c)) {
      // Each replacement keeps at most kCopyLimit characters of those after the replaced one.
      key = key.substr(0, p) + "_" + key.substr(p + 1, kCopyLimit);
    }
  }
  return key;
}

// The line goes to standard output as it stands, with CR LF added.
void TLineOutput::TraceFileFailed(RunSettings& settings, std::string_view line) {
  WriteOutputLine(settings, line);
}
void TLineOutput::Finish(RunSettings& /*settings*/) {}
void TLineOutput::Fault(RunSettings& /*settings*/, std::string_view /*description*/) {}
int TLineOutput::ExitCode() const { return 0; }
int TLineOutput::FaultExitCode() const { return 1; }

void TPlainLineOutput::Begin(RunSettings& /*settings*/) {}
void TPlainLineOutput::End(RunSettings& settings) { WriteOutputLine(settings, ""); }
void TPlainLineOutput::Summary(RunSettings& settings, std::string_view text) {
  WriteOutputLine(settings, "# " + std::string(text));
}
void TPlainLineOutput::StartupError(RunSettings& settings, std::string_view message) {
  WriteOutputLine(settings, message);
}
void TPlainLineOutput::Error(RunSettings& settings, std::string_view text, TErrorCause /*cause*/) {
  WriteOutputLine(settings, "# Error: " + std::string(text));
}
void TPlainLineOutput::EndAborted(RunSettings& /*settings*/) {}

}  // namespace szl
