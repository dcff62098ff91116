// Checks on file names that come from outside the program (a request, a
// backup package, a stored row) before any file is touched with them.
#pragma once

#include <string_view>

namespace base {

// One plain file name that means the same file on every system the program
// runs on: valid UTF-8 text, not empty; not "." or "..", not starting with
// "." (hidden, and the work files' prefix) and not ending in "." or a space;
// no path separator or drive colon ("/", "\", ":"), no control character,
// none of the characters Windows refuses in a name (< > " | ? *), and not a
// Windows device name (CON, PRN, AUX, NUL, COM1..9, LPT1..9, with any
// extension).
bool IsPlainFileName(std::string_view name);

// A result document's name: a plain file name ending in ".docx" with
// something before it.
bool IsDocName(std::string_view name);

}  // namespace base
