// Character-level pieces of the XML scanner: byte classes, UTF-8 checks,
// references and the XML declaration. Pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xlsx::xmlchar {

enum : uint8_t {
  kSpace = 1,       // S: space, tab, CR, LF
  kNameStart = 2,   // ASCII characters that may start a name
  kNameChar = 4,    // ASCII characters that may continue a name
  kTextPlain = 8,   // text bytes needing no attention (no '<', '&', ']', CR, controls, non-ASCII)
  kAttrPlain = 16,  // attribute value bytes needing no attention (no quotes, '<', '&', tab, CR, LF)
  kCharPlain = 32,  // ASCII characters allowed in XML (controls but tab, CR, LF are not)
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = kTextPlain | kAttrPlain | kCharPlain;
  for (int c : {'\t', '\n', '\r'}) t[c] = kCharPlain;
  t['\t'] |= kTextPlain;
  t['\n'] |= kTextPlain;
  for (int c : {'<', '&', ']'}) t[c] &= ~kTextPlain;
  for (int c : {'<', '&', '"', '\''}) t[c] &= ~kAttrPlain;
  for (int c : {' ', '\t', '\r', '\n'}) t[c] |= kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kNameStart | kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kNameStart | kNameChar;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kNameChar;
  for (int c : {'_', ':'}) t[c] |= kNameStart | kNameChar;
  for (int c : {'.', '-'}) t[c] |= kNameChar;
  return t;
}
inline constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline bool Is(char c, uint8_t cls) { return kClass[static_cast<uint8_t>(c)] & cls; }

// True when none of the 8 bytes at `p` needs attention in text.
inline bool TextPlain8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto zero = [&](uint64_t y) { return (y - kOnes) & ~y & kHigh; };
  uint64_t special = ((x - kOnes * 0x20) & ~x & kHigh)  // below 0x20 (tab and LF included)
                     | (x & kHigh) | zero(x ^ (kOnes * '<')) | zero(x ^ (kOnes * '&')) |
                     zero(x ^ (kOnes * ']'));
  return special == 0;
}

// Length of the UTF-8 sequence at `p` (lead byte 0x80 or above) when it is a
// character allowed in XML; 0 when more bytes are needed; -1 when invalid.
inline int Utf8Len(const char* cp, const char* ce) {
  auto p = reinterpret_cast<const uint8_t*>(cp);
  std::ptrdiff_t avail = ce - cp;
  uint8_t c = p[0];
  if (c < 0xC2) return -1;
  if (c < 0xE0) {
    if (avail < 2) return 0;
    return (p[1] & 0xC0) == 0x80 ? 2 : -1;
  }
  if (c < 0xF0) {
    if (avail < 3) return 0;
    uint8_t c1 = p[1], c2 = p[2];
    if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return -1;
    if (c == 0xE0 && c1 < 0xA0) return -1;                 // overlong
    if (c == 0xED && c1 >= 0xA0) return -1;                // surrogate
    if (c == 0xEF && c1 == 0xBF && c2 >= 0xBE) return -1;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c < 0xF5) {
    if (avail < 4) return 0;
    uint8_t c1 = p[1];
    if ((c1 & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return -1;
    if (c == 0xF0 && c1 < 0x90) return -1;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return -1;  // beyond U+10FFFF
    return 4;
  }
  return -1;
}

// True for a code point allowed in an XML 1.0 document.
bool IsXmlChar(uint32_t v);

// Writes `v` as UTF-8 to `out`; the byte count (1 to 4).
int EncodeUtf8(uint32_t v, char* out);

enum RefResult { kRefOk, kRefMore, kRefBad, kRefUndefined, kRefBadChar };

// Decodes the reference at `p` ('&') into `out` (at most 4 bytes, never more
// than the reference itself takes). On kRefOk `*len` holds the byte count
// and `*next` points past the ';'. kRefMore: the reference runs past `e`.
RefResult ParseRef(const char* p, const char* e, char* out, int* len, const char** next);

// The error text for a failed reference.
const char* RefError(RefResult r);

// Parses the inside of an XML declaration (after "<?xml", before "?>"):
// version first, then optionally encoding and standalone. False when it is
// malformed; `*encoding` receives the declared encoding, empty when none.
bool ParseDecl(std::string_view s, std::string_view* encoding);

// True for "UTF-8" in any case.
bool IsUtf8Name(std::string_view enc);

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

inline uint64_t CountLines(const char* p, const char* e) {
  uint64_t n = 0;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)))) != nullptr) {
    ++n;
    ++p;
  }
  return n;
}

// Short names are compared and searched byte by byte: cheaper than a library call.
inline bool SameName(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace xlsx::xmlchar
