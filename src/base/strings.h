// Small text helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// ASCII case-insensitive equality (how JSON members are matched to fields).
bool EqualFold(std::string_view a, std::string_view b);

// Reads the UTF-8 sequence at s[i]: returns its length (1 to 4) and stores its
// code point in *cp; returns 0, leaving *cp alone, when the bytes there are not
// well-formed UTF-8 (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF, or cut short by the end of `s`). Inline: the log's escaping
// calls it for every byte of non-ASCII text.
// REQUIRES: i < s.size()
inline size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  size_t len;
  char32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
  } else
    return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
      (v >= 0xD800 && v <= 0xDFFF)) {
    return 0;
  }
  *cp = v;
  return len;
}

// Number of Unicode code points in UTF-8 text (invalid bytes count one each).
size_t CodePoints(std::string_view s);

// Left-aligns `s` in a field of `width` code points, padding with spaces; never cuts.
std::string PadRight(std::string_view s, int64_t width);

// Decimal whole number with an optional sign and nothing else; nullopt otherwise.
std::optional<int64_t> ParseInt64(std::string_view s);
// Unsigned decimal number of up to 64 bits, digits only; nullopt otherwise.
std::optional<uint64_t> ParseUint64(std::string_view s);

std::vector<std::string> Split(std::string_view s, char sep);

// `s` without the ASCII white space (space, \t, \n, \v, \f, \r) around it.
std::string_view TrimSpace(std::string_view s);
// `s` with A-Z as a-z; every other byte as it is.
std::string AsciiLower(std::string_view s);

// `text` after `out` with "<", ">" and "&" written as the JSON escapes
// "\u003c", "\u003e" and "\u0026" (for JSON text, where they can only stand
// inside strings), so that no HTML reader of the text sees markup.
void AppendJsonHtmlSafe(std::string& out, std::string_view text);

// `c` as "%XX" (upper-case hex) after `out`.
void AppendPercentEscape(std::string& out, unsigned char c);
// `text` with every byte that is not an ASCII letter or digit and not in
// `plain` written as "%XX" ("a b.c", ".": "a%20b.c").
std::string PercentEncode(std::string_view text, std::string_view plain);

// Bytes as lowercase hex, two digits a byte ("0a1b...").
std::string HexLower(const void* data, size_t size);
// The bytes of lowercase hex text; nullopt for an odd length or any other
// character.
std::optional<std::string> FromHexLower(std::string_view hex);

}  // namespace base
