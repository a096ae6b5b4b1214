// How the Windows build passes texts between the system, which speaks in wide characters
// (UTF-16), and the run, whose texts are bytes. This is the one place of the rule; the manual
// (docs/manual.md) states it for users.
//
// - A text of the system (an argument, the current directory, the program's file name) comes in
//   the ANSI code page where that says it exactly: every character fits, and the path rule below
//   reads the bytes back to the same characters. Any other text comes in UTF-8, and an unpaired
//   surrogate, which UTF-8 cannot hold, as "?", which no file name holds. So a text that the
//   code page can hold keeps the bytes it always had, in the output and the trace, and any other
//   arrives whole.
// - A path text goes to the system component by component, between the separators "\" and "/":
//   a component that is well-formed UTF-8 with a byte beyond ASCII is UTF-8, any other is in the
//   code page. The components from one UTF-8 component to the next are read in the code page as
//   one text, so that a double-byte character whose second byte is that of "\" stays whole.
// - Every component of a path comes whole from one text: the start directory, the install-root
//   file's line, an argument, a name of the sensor's own. So a path that joins texts of both
//   encodings (a Cyrillic start directory and a profile name in the code page; an install-root
//   line saved in the code page and a Cyrillic profile name) names the file that its texts name,
//   and the install-root file may be saved in the code page or in UTF-8.
//
// The bytes of the files the sensor reads are not converted.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// The system's ANSI code page.
class TAnsiCodePage {
 public:
  virtual ~TAnsiCodePage() = default;
  // The characters that the bytes stand for.
  virtual std::u16string Decode(std::string_view bytes) const = 0;
  // The bytes of the characters; a character that does not fit is replaced, as the system does.
  virtual std::string Encode(std::u16string_view text) const = 0;
};

// The run's text for a text of the system.
std::string TextOfWide(std::u16string_view text, const TAnsiCodePage& code_page);

// The system's characters for a path text of the run.
std::u16string WideOfPathText(std::string_view path, const TAnsiCodePage& code_page);

}  // namespace szl
