#include "base/identity_text.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(IdentityText, StoredAndKeyForms) {
  struct Case {
    const char* in;
    const char* stored;
    const char* key;
  } cases[] = {
      // Already plain: unchanged.
      {"91330106MA2B0F0A1X", "91330106MA2B0F0A1X", "91330106MA2B0F0A1X"},
      // Spaces a workbook carries around a name (trailing ones are common).
      {"  杭州某某有限公司   ", "杭州某某有限公司", "杭州某某有限公司"},
      // Ideographic and no-break spaces count as spaces.
      {"\xE3\x80\x80张三\xC2\xA0", "张三", "张三"},
      // Full-width digits and letters typed with a Chinese input method.
      {"９１３３０１０６ＭＡ２Ｂ", "91330106MA2B", "91330106MA2B"},
      // Case: stored as typed, compared without it.
      {"91330106ma2b0f0a1x", "91330106ma2b0f0a1x", "91330106MA2B0F0A1X"},
      // Spaces inside a code (grouped by hand): kept when stored, not compared.
      {"9133 0106 MA2B", "9133 0106 MA2B", "91330106MA2B"},
      // A wide space inside becomes an ASCII one.
      {"张\xE3\x80\x80三", "张 三", "张三"},
      // Full-width brackets in a company name are kept, but compare as ASCII.
      {"某某（杭州）有限公司", "某某（杭州）有限公司", "某某(杭州)有限公司"},
      {"某某(杭州)有限公司", "某某(杭州)有限公司", "某某(杭州)有限公司"},
      // Empty and white space only.
      {"", "", ""},
      {" \t ", "", ""},
      // Bytes that are not UTF-8 are kept.
      {"a\xFF b ", "a\xFF b",
       "A\xFF"
       "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(StoredText(c.in), c.stored);
    std::string inPlace = c.in;
    NormalizeStored(inPlace);
    EXPECT_EQ(inPlace, c.stored);
    EXPECT_EQ(IdentityKey(c.in), c.key);
    // The stored form keeps the key.
    EXPECT_EQ(IdentityKey(c.stored), c.key);
  }
}

}  // namespace
}  // namespace base
