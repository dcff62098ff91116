#include "store/record_json_text.h"

#include <gtest/gtest.h>

#include "http/envelope.h"
#include "store/record_json.h"

namespace {

using base::DateTime;
using store::DrawGroup;
using store::DrawRecord;
using store::Inspector;
using store::Merchant;

// A draw of two groups whose texts hold `text` in every kind of field that
// holds text (a record's own, a nested history's, a member's).
DrawRecord DrawHolding(const std::string& text) {
  DrawRecord h;
  h.ID = 12;
  h.CreatedAt = *base::DateTime::FromRfc3339("2026-12-18T04:00:57.123456789+08:00");
  h.UpdatedAt = *base::DateTime::FromRfc3339("2026-12-18T04:00:58Z");
  h.DrawTime = h.CreatedAt;
  h.DocName = text + ".docx";
  h.DocPath = "doc/";
  h.Status = 1;
  h.GroupCount = 2;
  h.InspectorsPerGroup = 1;
  h.GpMerchantCount = 2;
  h.ProofHash = "ab" + text;
  h.ProofSeq = 7;

  Inspector leader;
  leader.ID = 3;
  leader.Name = text;
  leader.IsLeader = true;
  leader.AssignCount = 4;
  Inspector worker;
  worker.ID = 18446744073709551615ull;  // the largest id still reads as a number
  worker.Phone = text;
  worker.AssignCount = -1;
  worker.DeletedAt = *base::DateTime::FromDbText("2020-01-01 00:00:00+00:00");
  Merchant m;
  m.ID = 9;
  m.Name = text;
  m.Address = "路" + text + "号";
  m.RiskClass = "B";

  DrawGroup g;
  g.ID = 100;
  g.His = h;  // as the draw copies it: without groups
  g.HisID = h.ID;
  g.Leader = leader;
  g.LeaderID = leader.ID;
  g.Inspectors = std::vector<Inspector>{worker};
  g.Merchants = std::vector<Merchant>{m, m};
  DrawGroup empty;  // a group read back without lists
  empty.Leader.ID = 0;
  h.Groups = std::vector<DrawGroup>{g, empty};
  return h;
}

// The text must equal the tree's, byte for byte, whatever the texts hold.
TEST(DrawJsonText, SameTextAsTheJsonTree) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"plain Chinese", "杭州市某某商贸有限公司"},
      {"quotes and backslashes", R"(a"b\c)"},
      {"characters a page must not read as markup", "<script>&amp;</script>"},
      {"control characters", std::string("a\b\t\n\f\r\x01\x1f\x7f", 9)},
      {"a NUL byte", std::string("x\0y", 3)},
      {"four-byte character", "\xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z"},
      {"truncated sequence at the end", "ab\xE6\x9D"},
      {"truncated sequence inside",
       "\xE6\x9D"
       "z"},
      {"overlong form", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"GBK bytes as an older workbook writes them", "\xD5\xC5\xC8\xFD"},
  };
  for (const auto& c : cases) {
    const DrawRecord h = DrawHolding(c.text);
    EXPECT_EQ(store::DrawJsonText(h), http::EncodeJson(store::DrawToJson(h))) << c.what;
  }
}

TEST(DrawJsonText, DrawWithoutGroups) {
  DrawRecord h;
  h.ID = 1;
  EXPECT_EQ(store::DrawJsonText(h), http::EncodeJson(store::DrawToJson(h)));
}

}  // namespace
