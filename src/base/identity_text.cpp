#include "base/identity_text.h"

#include "base/strings.h"

namespace base {
namespace {

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x3000 ||
         c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0xFEFF;
}

bool IsFullWidthAlnum(char32_t c) {
  return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls f(code point, its bytes) for each character of s; a byte that does
// not begin a UTF-8 sequence comes as code point 0xFFFFFFFF.
template <class F>
void EachChar(std::string_view s, F&& f) {
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    size_t len = DecodeUtf8(s, i, &c);
    if (len == 0) {
      len = 1;
      c = 0xFFFFFFFF;
    }
    f(c, s.substr(i, len));
    i += len;
  }
}

}  // namespace

std::string StoredText(std::string_view s) {
  // Most texts are plain already: ASCII without white space at the ends.
  bool plain =
      !s.empty() && static_cast<unsigned char>(s.front()) > ' ' && static_cast<unsigned char>(s.back()) > ' ';
  for (size_t i = 0; plain && i < s.size(); ++i) plain = static_cast<unsigned char>(s[i]) < 0x80;
  if (plain || s.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t keep = 0;  // out's length up to its last character that is no space
  EachChar(s, [&](char32_t c, std::string_view bytes) {
    if (IsSpace(c)) {
      // Inside the text an ASCII space (or tab, or line break) stays as
      // typed; the wide and no-break ones become an ASCII space.
      if (!out.empty()) c < 0x80 ? out.append(bytes) : out.append(" ");
      return;
    }
    if (IsFullWidthAlnum(c))
      AppendUtf8(out, c - 0xFEE0);
    else
      out.append(bytes);
    keep = out.size();
  });
  out.resize(keep);  // the spaces at the end go
  return out;
}

void NormalizeStored(std::string& s) {
  // Most texts are stored as they are: nothing at their ends is a space and
  // none of their bytes leads a character that changes (the wide forms and
  // spaces begin with 0xEF, 0xE3, 0xE2 or 0xC2). One pass over the bytes, no
  // decoding and no copy.
  bool change = !s.empty() &&
                (static_cast<unsigned char>(s.front()) <= ' ' || static_cast<unsigned char>(s.back()) <= ' ');
  for (size_t i = 0; !change && i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    change = c == 0xEF || c == 0xE3 || c == 0xE2 || c == 0xC2;
  }
  if (change) s = StoredText(s);
}

std::string IdentityKey(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  EachChar(s, [&](char32_t c, std::string_view bytes) {
    if (IsSpace(c)) return;
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 0xFFFFFFFF)
      out.append(bytes);
    else
      AppendUtf8(out, c);
  });
  return out;
}

}  // namespace base
