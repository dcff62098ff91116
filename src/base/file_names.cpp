/*
 * Decides whether a name can be used as a single file name, by its text alone and without touching
 * the file system. Characters are checked one by one, then the part before the first dot is
 * compared with the Windows device names.
 */
#include "base/file_names.h"

#include <array>

#include "base/strings.h"

namespace base {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens the device, not a file, for these names whatever follows the
// first dot ("nul.docx" included).
bool IsDeviceName(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  auto same = [&](std::string_view want) {
    if (stem.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
      if (Upper(stem[i]) != want[i]) return false;
    }
    return true;
  };
  for (auto d : kPlain) {
    if (same(d)) return true;
  }
  // Exactly four characters with a final 1 to 9, so "com10" and "com0" pass.
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    const std::string_view head = stem.substr(0, 3);
    for (std::string_view d : {std::string_view("COM"), std::string_view("LPT")}) {
      bool eq = true;
      for (size_t i = 0; i < 3; ++i) eq = eq && Upper(head[i]) == d[i];
      if (eq) return true;
    }
  }
  return false;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.back() == ' ') return false;
  for (size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(name, i, &cp);
    // Refusing here also keeps the loop from standing still on a zero length.
    if (len == 0) return false;
    if (cp < 0x20 || cp == 0x7f) return false;
    // The range test must come before the cast: U+012F cut to one byte would look like "/".
    if (cp < 0x80 && std::string_view("/\\:<>\"|?*").find(static_cast<char>(cp)) != std::string_view::npos) {
      return false;
    }
    i += len;
  }
  return !IsDeviceName(name);
}

bool IsDocName(std::string_view name) {
  constexpr std::string_view kExt = ".docx";
  return name.size() > kExt.size() && name.substr(name.size() - kExt.size()) == kExt && IsPlainFileName(name);
}

}  // namespace base
