/*
 * Applies the character-level rules of XML: which code points may occur, how they become UTF-8,
 * what a reference such as &amp; stands for and how an XML declaration is built. ParseRef checks
 * numeric references with IsXmlChar before EncodeUtf8 writes them, and RefError turns its failures
 * into messages. Nothing is kept between calls, so a reference cut off by the end of the input
 * must be parsed again from its start.
 */
#include "xlsx/xml_chars.h"

namespace xlsx::xmlchar {

bool IsXmlChar(uint32_t v) {
  if (v < 0x20) return v == 0x9 || v == 0xA || v == 0xD;
  // The gaps are the surrogates 0xD800 to 0xDFFF and the two values 0xFFFE and 0xFFFF.
  return v < 0xD800 || (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
}

// Writes up to 4 bytes without a terminator and returns their count. It does not check `v`, so
// callers must. For example, 0x5E74 gives E5 B9 B4.
int EncodeUtf8(uint32_t v, char* out) {
  if (v < 0x80) {
    out[0] = static_cast<char>(v);
    return 1;
  }
  if (v < 0x800) {
    out[0] = static_cast<char>(0xC0 | (v >> 6));
    out[1] = static_cast<char>(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (v >> 12));
    out[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (v & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (v >> 18));
  out[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (v & 0x3F));
  return 4;
}

// Expects `p` at the ampersand, before `e`. The outputs are set only with kRefOk; kRefMore means
// that the input ended before the semicolon.
RefResult ParseRef(const char* p, const char* e, char* out, int* len, const char** next) {
  const char* q = p + 1;
  if (q == e) return kRefMore;
  if (*q == '#') {
    if (++q == e) return kRefMore;
    bool hex = *q == 'x';
    if (hex && ++q == e) return kRefMore;
    const char* digits = q;
    uint32_t v = 0;
    for (;; ++q) {
      if (q == e) return kRefMore;
      char c = *q;
      uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        d = static_cast<uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        d = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        break;
      }
      v = v * (hex ? 16 : 10) + d;
      if (v > 0x10FFFF) v = 0x110000;  // stays invalid, cannot overflow
    }
    // Catches "&#;" and "&#x;", which have no digits.
    if (q == digits || *q != ';') return kRefBad;
    if (!IsXmlChar(v)) return kRefBadChar;
    *len = EncodeUtf8(v, out);
    *next = q + 1;
    return kRefOk;
  }
  // Bytes from 0x80 up pass as name characters without a closer look, so a non-ASCII name ends as
  // an undefined entity.
  if (!Is(*q, kNameStart) && static_cast<uint8_t>(*q) < 0x80) return kRefBad;
  const char* name = q;
  while (q < e && *q != ';') {
    if (!Is(*q, kNameChar) && static_cast<uint8_t>(*q) < 0x80) return kRefBad;
    ++q;
  }
  if (q == e) return kRefMore;
  std::string_view n(name, static_cast<size_t>(q - name));
  char c;
  if (n == "lt") {
    c = '<';
  } else if (n == "gt") {
    c = '>';
  } else if (n == "amp") {
    c = '&';
  } else if (n == "quot") {
    c = '"';
  } else if (n == "apos") {
    c = '\'';
  } else {
    return kRefUndefined;
  }
  out[0] = c;
  *len = 1;
  *next = q + 1;
  return kRefOk;
}

const char* RefError(RefResult r) {
  switch (r) {
    case kRefUndefined:
      return "undefined entity";
    case kRefBadChar:
      return "reference to invalid character number";
    default:
      return "not well-formed (invalid token)";
  }
}

// Takes the text after the opening "<?xml", so it begins with a space. The order is fixed:
// version, then an optional encoding, then an optional standalone. The encoding found is a view
// into `s`.
bool ParseDecl(std::string_view s, std::string_view* encoding) {
  size_t i = 0;
  std::string_view name, val;
  // 1: a pseudo-attribute in name/val; 0: the end; -1: malformed.
  auto next = [&]() -> int {
    if (i == s.size()) return 0;
    if (!Is(s[i], kSpace)) return -1;
    while (i < s.size() && Is(s[i], kSpace)) ++i;
    if (i == s.size()) return 0;
    size_t n = i;
    while (i < s.size() && s[i] != '=' && !Is(s[i], kSpace)) {
      if (static_cast<uint8_t>(s[i]) >= 0x80) return -1;
      ++i;
    }
    name = s.substr(n, i - n);
    while (i < s.size() && Is(s[i], kSpace)) ++i;
    if (i == s.size() || s[i] != '=') return -1;
    ++i;
    while (i < s.size() && Is(s[i], kSpace)) ++i;
    if (i == s.size() || (s[i] != '"' && s[i] != '\'')) return -1;
    char quote = s[i++];
    size_t v = i;
    for (; i < s.size() && s[i] != quote; ++i) {
      char c = s[i];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '-' || c == '_';
      if (!ok) return -1;
    }
    if (i == s.size()) return -1;
    val = s.substr(v, i - v);
    ++i;
    return 1;
  };
  *encoding = {};
  if (next() != 1 || name != "version") return false;
  int r = next();
  // 0 is a proper end and makes the declaration valid, while -1 makes it malformed.
  if (r <= 0) return r == 0;
  if (name == "encoding") {
    char c = val.empty() ? 0 : val[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    *encoding = val;
    r = next();
    if (r <= 0) return r == 0;
  }
  if (name != "standalone" || (val != "yes" && val != "no")) return false;
  while (i < s.size() && Is(s[i], kSpace)) ++i;
  return i == s.size();
}

bool IsUtf8Name(std::string_view enc) {
  static constexpr std::string_view kUtf8 = "utf-8";
  if (enc.size() != kUtf8.size()) return false;
  for (size_t i = 0; i < enc.size(); ++i) {
    char c = enc[i];
    // Folds ASCII capitals only: "UTF-8" matches, but "utf8" has already failed on its length.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUtf8[i]) return false;
  }
  return true;
}

}  // namespace xlsx::xmlchar
