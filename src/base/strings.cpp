/*
 * Works on text byte by byte with ASCII rules and no locale, so bytes of multi-byte UTF-8
 * characters pass through folding and lowering unchanged. The number and hex readers answer
 * nullopt for malformed input and never a partial value, while the Append helpers write after
 * whatever the caller's string already holds. Padding rests on the code point count, which rests
 * on the header's UTF-8 decoder. No call keeps state for the next.
 */
#include "base/strings.h"

#include <charconv>

namespace base {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    char32_t cp;
    const size_t len = DecodeUtf8(s, i, &cp);
    // A refused byte has length 0 and must still move `i` by one, or the loop would never end.
    i += len == 0 ? 1 : len;
  }
  return n;
}

std::string PadRight(std::string_view s, int64_t width) {
  std::string out(s);
  // Both sides are signed, so a negative width adds nothing instead of becoming a huge unsigned
  // count.
  const int64_t have = static_cast<int64_t>(CodePoints(s));
  if (width > have) out.append(static_cast<size_t>(width - have), ' ');
  return out;
}

std::optional<int64_t> ParseInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // With digits alone left, overflow is the one way from_chars can still fail.
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  // The magnitude is read unsigned because that of the smallest int64, 9223372036854775808, is one
  // more than the largest int64.
  uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (neg) {
    if (mag > 9223372036854775808ULL) return std::nullopt;
    // Unsigned subtraction wraps: for "-5", 0 - 5 is 2^64 - 5, which converts to -5. Negating a
    // signed value would overflow for the smallest int64.
    return static_cast<int64_t>(0 - mag);
  }
  if (mag > 9223372036854775807ULL) return std::nullopt;
  return static_cast<int64_t>(mag);
}

std::optional<uint64_t> ParseUint64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The result points into the caller's bytes, so it must not outlive them.
std::string_view TrimSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

void AppendJsonHtmlSafe(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
}

void AppendPercentEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string PercentEncode(std::string_view text, std::string_view plain) {
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps bytes from 0x80 up positive, as the shift into kHex needs: 0xE6 gives
  // 14 and 6, "E6".
  for (unsigned char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || (c != 0 && plain.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      AppendPercentEscape(out, c);
    }
  }
  return out;
}

std::string HexLower(const void* data, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out;
}

std::optional<std::string> FromHexLower(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]);
    const int lo = nibble(hex[i + 1]);
    // The -1 of a bad digit must be caught before the two halves are joined; "0a" joins 0 and 10
    // into byte 10.
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

}  // namespace base
