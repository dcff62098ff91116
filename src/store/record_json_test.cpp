/*
 * Pins the exact JSON text that records produce and the rules by which they are read back. The
 * writing tests compare encoded strings, so member order and spelling count as much as values; the
 * reading tests go through FromJson.
 */
#include "store/record_json.h"

#include <gtest/gtest.h>

#include "http/envelope.h"

namespace {

using store::Inspector;

// Compares the whole text, so adding, renaming or moving an Inspector field means changing this
// expectation too.
TEST(RecordJson, InspectorMembersInFieldOrder) {
  Inspector i;
  i.ID = 7;
  i.CreatedAt = *base::DateTime::FromRfc3339("2019-03-05T14:07:09.25+08:00");
  i.UpdatedAt = i.CreatedAt;
  i.Name = "张三";
  i.IsLeader = true;
  i.AssignCount = 2;
  EXPECT_EQ(
      http::EncodeJson(store::ToJson(i)),
      R"({"ID":7,"CreatedAt":"2019-03-05T14:07:09.25+08:00","UpdatedAt":"2019-03-05T14:07:09.25+08:00","DeletedAt":null,)"
      R"("Seq":"","Number":"","Dept":"","Name":"张三","Gender":"","StaffType":"","Rank":"","Phone":"","Catagory":"",)"
      R"("Catagory1":"","EnforcementType":"","Validity":"","IsLeader":true,"AssignCount":2,"Paused":false})");
}

TEST(RecordJson, ConfigUsesItsOwnMemberNames) {
  store::Config c;
  c.Name = "GROUP_COUNT";
  c.ValType = "int";
  const std::string s = http::EncodeJson(store::ToJson(c));
  // The closing brace in the expected text pins valType as the last member.
  EXPECT_NE(s.find(R"("DeletedAt":null,"name":"GROUP_COUNT","caption":"","value":"","valType":"int"})"),
            std::string::npos)
      << s;
}

TEST(RecordJson, HistoryWithGroupsNestsRecordsAndNullLists) {
  store::DrawRecord h;
  h.ID = 3;
  const std::string none = http::EncodeJson(store::ToJson(h));
  // The closing brace after GroupCount also shows that plain ToJson adds no proof members;
  // DrawToJson does that.
  EXPECT_NE(none.find(R"("Status":0,"Groups":null,"GroupCount":0)"), std::string::npos) << none;

  store::DrawGroup g;
  g.HisID = 3;
  g.Leader.ID = 9;
  // Set but empty, while Merchants stays unset: the last check expects [] for one and null for the
  // other.
  g.Inspectors = std::vector<Inspector>{};
  h.Groups = std::vector<store::DrawGroup>{g};
  const std::string s = http::EncodeJson(store::ToJson(h));
  EXPECT_NE(s.find(R"("DeletedAt":null,"InspactHis":{"ID":0,)"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("HisID":3,"Leader":{"ID":9,)"), std::string::npos) << s;
  // LeaderID stays 0 although the nested leader has ID 9: the column and the record are written
  // independently.
  EXPECT_NE(s.find(R"("LeaderID":0,"Inspactors":[],"Merchants":null})"), std::string::npos) << s;
}

// A group's members carry "Deleted" after their own members; a register's
// record alone does not.
TEST(RecordJson, GroupMembersSayWhetherTheyLeftTheRegister) {
  store::DrawGroup g;
  g.Leader.ID = 9;
  g.Leader.DeletedAt = base::DateTime::FromDbText("2020-01-01 00:00:00+00:00");
  g.Inspectors = std::vector<Inspector>(1);
  g.Merchants = std::vector<store::Merchant>(1);
  (*g.Merchants)[0].DeletedAt = g.Leader.DeletedAt;
  const auto j = store::ToJson(g);
  EXPECT_EQ(j["Leader"]["DeletedAt"], "2020-01-01T00:00:00Z");
  // The last member is the flag itself, so this fails if anything is appended after "Deleted".
  EXPECT_EQ(j["Leader"].back(), true);
  EXPECT_EQ(j["Leader"]["Deleted"], true);
  EXPECT_EQ(j["Inspactors"][0]["Deleted"], false);
  EXPECT_EQ(j["Merchants"][0]["Deleted"], true);
  EXPECT_FALSE(store::ToJson(g.Leader).contains("Deleted"));
}

// Each refused text breaks one rule: -1 is not unsigned as ID requires, and 1.5 is not an integer
// as AssignCount requires.
TEST(RecordJson, Reading) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    bool leader;
    uint64_t id;
  } cases[] = {
      {R"({"name":"张三","IsLeader":true})", true, "张三", true, 0},              // letter case ignored
      {R"({"NAME":"a","Name":"b"})", true, "b", false, 0},                        // later member wins
      {R"({"Name":"a","Unknown":[1,2],"Nested":{"x":1}})", true, "a", false, 0},  // unknown ignored
      {R"({"ID":12,"Name":"a","DeletedAt":null})", true, "a", false, 12},
      {R"({"ID":"12","Name":"a"})", false, "", false, 0},  // text for a number
      {R"({"Name":5})", false, "", false, 0},              // number for text
      {R"({"IsLeader":"true"})", false, "", false, 0},
      {R"({"ID":-1})", false, "", false, 0},
      {R"({"AssignCount":1.5})", false, "", false, 0},
      {R"({"CreatedAt":"yesterday"})", false, "", false, 0},
      {R"([1,2])", false, "", false, 0},
      {R"({"Name":)", false, "", false, 0},  // broken JSON
      {"", false, "", false, 0},
  };
  for (const auto& c : cases) {
    Inspector i;
    // A marker that must survive a refused text: FromJson fills a fresh record and moves it to the
    // output only after the last member was read without error.
    i.Name = "unchanged";
    auto st = store::FromJson(c.text, &i);
    EXPECT_EQ(st.ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(i.Name, "unchanged") << c.text;
      continue;
    }
    EXPECT_EQ(i.Name, c.name) << c.text;
    EXPECT_EQ(i.IsLeader, c.leader) << c.text;
    EXPECT_EQ(i.ID, c.id) << c.text;
    EXPECT_EQ(i.Phone, "") << c.text;
  }
}

// The offset is kept, not converted: 14:07:09.25+08:00 must not come back as 06:07:09.25Z, though
// both name the same instant.
TEST(RecordJson, TimesRoundTripWithTheirOffset) {
  Inspector i;
  ASSERT_TRUE(store::FromJson(
                  R"({"CreatedAt":"2019-03-05T14:07:09.25+08:00","DeletedAt":"2020-01-01T00:00:00Z"})", &i)
                  .ok());
  EXPECT_EQ(i.CreatedAt.ToRfc3339(), "2019-03-05T14:07:09.25+08:00");
  ASSERT_TRUE(i.DeletedAt.has_value());
  EXPECT_EQ(store::ToJson(i)["DeletedAt"], "2020-01-01T00:00:00Z");
}

}  // namespace
