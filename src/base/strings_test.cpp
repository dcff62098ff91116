#include "base/strings.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

// The one UTF-8 decoder of the tree: the log's escaping, the document's text
// cleaning and the code point count all rest on what it accepts.
TEST(DecodeUtf8, AcceptsWellFormedSequencesOnly) {
  struct Case {
    std::string_view bytes;
    size_t len;   // 0: refused
    char32_t cp;  // when accepted
  } const cases[] = {
      {"A"sv, 1, U'A'},
      {"\0"sv, 1, 0},                       // NUL is a character, cleaned elsewhere
      {"\xC2\x80"sv, 2, 0x80},              // smallest two-byte form (a C1 control)
      {"\xE4\xB8\xAD"sv, 3, 0x4E2D},        // 中
      {"\xE2\x80\xA8"sv, 3, 0x2028},        // line separator
      {"\xF0\x9F\x98\x80"sv, 4, 0x1F600},   // outside the basic plane
      {"\xF4\x8F\xBF\xBF"sv, 4, 0x10FFFF},  // the last code point
      {"\x80"sv, 0, 0},                     // stray continuation byte
      {"\xC0\x80"sv, 0, 0},                 // overlong NUL
      {"\xC1\xBF"sv, 0, 0},                 // overlong ASCII
      {"\xE0\x80\x80"sv, 0, 0},             // overlong three-byte form
      {"\xF0\x80\x80\x80"sv, 0, 0},         // overlong four-byte form
      {"\xED\xA0\x80"sv, 0, 0},             // a surrogate
      {"\xF4\x90\x80\x80"sv, 0, 0},         // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80"sv, 0, 0},     // five-byte lead
      {"\xE4\xB8"sv, 0, 0},                 // cut short by the end
      {"\xE4\x41\xAD"sv, 0, 0},             // continuation missing
  };
  for (const Case& c : cases) {
    char32_t cp = 0xFFFFFFFF;
    EXPECT_EQ(base::DecodeUtf8(c.bytes, 0, &cp), c.len) << testing::PrintToString(c.bytes);
    EXPECT_EQ(cp, c.len ? c.cp : 0xFFFFFFFF) << testing::PrintToString(c.bytes);
  }
  // Decoding starts at the given index and stops at the end of the view.
  char32_t cp = 0;
  EXPECT_EQ(base::DecodeUtf8("a\xE4\xB8\xAD"sv, 1, &cp), 3u);
  EXPECT_EQ(cp, 0x4E2Du);
  EXPECT_EQ(base::DecodeUtf8("a\xE4\xB8\xAD"sv.substr(0, 3), 1, &cp), 0u);
}

TEST(CodePoints, CountsCharactersAndEachRefusedByteOnce) {
  EXPECT_EQ(base::CodePoints(""), 0u);
  EXPECT_EQ(base::CodePoints("张三 Li"), 5u);
  EXPECT_EQ(base::CodePoints("a\x80\xE4\xB8"), 4u);  // a stray byte, then a cut-off sequence byte by byte
  EXPECT_EQ(base::PadRight("张三", 4), "张三  ");
  EXPECT_EQ(base::PadRight("张三丰", 2), "张三丰");  // never cut
}

TEST(PercentEncode, KeepsLettersDigitsAndTheNamedBytes) {
  const struct {
    std::string_view text, plain, want;
  } cases[] = {
      {"抽检 1.docx", ".-_", "%E6%8A%BD%E6%A3%80%201.docx"},
      {"a/b~c?d", "/~", "a/b~c%3Fd"},
      {std::string_view("x\0y", 3), "", "x%00y"},  // a NUL in the text is never plain
      {"%41", "", "%2541"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, base::PercentEncode(c.text, c.plain)) << c.text;
}

}  // namespace
