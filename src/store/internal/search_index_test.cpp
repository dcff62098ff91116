#include "store/internal/search_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/internal/db.h"
#include "store/import_merge.h"
#include "store/inspectors.h"
#include "store/merchants.h"
#include "store/schema.h"
#include "store/internal/text_filter.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using store::Inspector;
using store::Merchant;

std::vector<int64_t> Ids(const std::string& sql, const std::string& arg) {
  auto db = store::OpenDb();
  SQLite::Statement st(**db, sql);
  st.bind(1, arg);
  std::vector<int64_t> out;
  while (st.executeStep()) out.push_back(st.getColumn(0).getInt64());
  return out;
}

void Exec(const std::string& sql) { (*store::OpenDb())->exec(sql); }

// The index of `table` holds exactly its live rows with their present texts:
// for each fragment (of three characters: one trigram) and column, the rows
// the index finds are the live rows that contain the fragment.
void ExpectInStep(const std::string& table, const std::vector<std::string>& columns,
                  const std::vector<std::string>& fragments) {
  for (const auto& column : columns) {
    const std::string index = table + "_search_" + column;
    EXPECT_NO_THROW(Exec("INSERT INTO " + index + "(" + index + ") VALUES ('integrity-check')"));
    for (const auto& fragment : fragments) {
      SCOPED_TRACE(table + "." + column + " : " + fragment);
      EXPECT_EQ(Ids("SELECT rowid FROM " + index + " WHERE " + index + " MATCH ? ORDER BY rowid",
                    "\"" + fragment + "\""),
                Ids("SELECT id FROM " + table + " WHERE deleted_at IS NULL AND " + column +
                        " LIKE ? ESCAPE '\\' ORDER BY id",
                    store::ContainsPattern(fragment)));
    }
  }
}

Merchant Mc(const std::string& number, const std::string& name, const std::string& legal,
            const std::string& phone) {
  Merchant m;
  m.Number = number;
  m.Name = name;
  m.LegalPerson = legal;
  m.Phone = phone;
  return m;
}

class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SetDatabasePath("core.dll");
    ASSERT_TRUE(store::PrepareDatabase().ok());
  }
  void TearDown() override { store::SetDatabasePath("core.dll"); }
  void ExpectMerchantsInStep() {
    ExpectInStep("merchants", {"name", "number", "legal_person", "phone"},
                 {"星辰科", "湘江渔", "MA4", "李四光", "555", "073"});
  }
  testing_support::TempWorkDir dir_;
};

// Every way the registers are written keeps the index equal to the live rows.
TEST_F(SearchIndexTest, EveryWriteKeepsTheIndexInStep) {
  const struct Step {
    const char* what;
    std::function<void()> write;
  } steps[] = {
      {"add",
       [] {
         ASSERT_TRUE(
             store::AddMerchant(Mc("91430100MA4L0001", "长沙星辰科技", "李四光", "0731-5550001")).ok());
         ASSERT_TRUE(store::AddMerchant(Mc("91430100MA4L0002", "湘江渔具", "李四", "0731-5550002")).ok());
         ASSERT_TRUE(store::AddMerchant(Mc("91430100MA4L0003", "星辰科技二店", "王五", "13900000003")).ok());
       }},
      {"edit: a new name, a cleared phone",
       [] {
         Merchant m;
         m.ID = 1;
         m.Name = "长沙湘江渔港";
         ASSERT_TRUE(store::UpdateMerchant(m, {"Phone"}).ok());
       }},
      {"edit of other fields only", [] { Exec("UPDATE merchants SET assign_count = 3, address = 'x'"); }},
      {"delete", [] { ASSERT_TRUE(store::DelMerchant({3}).ok()); }},
      {"import updating one and adding one",
       [] {
         auto merge = store::ImportMerge<Merchant>::Begin();
         ASSERT_TRUE(merge.ok());
         ASSERT_TRUE((*merge)->Add(Mc("91430100MA4L0002", "湘江渔具", "李四光", "0731-5550009")).ok());
         ASSERT_TRUE((*merge)->Add(Mc("91430100MA4L0004", "星辰科技三", "赵六", "0731-5550004")).ok());
         // The same code again: updates the row the merge itself stored.
         ASSERT_TRUE((*merge)->Add(Mc("91430100MA4L0004", "星辰科技三", "赵六", "0731-5550014")).ok());
         ASSERT_TRUE((*merge)->Commit().ok());
       }},
      {"rows written by SQL, as the sqlite3 shell does",
       [] {
         Exec(
             "INSERT INTO merchants (name, number, legal_person, phone) VALUES "
             "('星辰科技四店', 'MA4L0005', '李四光', '5550'), ('已删除星辰科技', 'MA4L0006', '', NULL)");
         Exec("UPDATE merchants SET deleted_at = '2020-01-01 00:00:00+08:00' WHERE number = 'MA4L0006'");
       }},
      {"clear", [] { ASSERT_TRUE(store::ClearMerchant().ok()); }},
      {"add after clearing",
       [] { ASSERT_TRUE(store::AddMerchant(Mc("MA4L0007", "星辰科技五店", "李四光", "5550")).ok()); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.write();
    ExpectMerchantsInStep();
  }

  // The inspectors' index: name and phone.
  Inspector ins;
  ins.Name = "欧阳张三丰";
  ins.Phone = "0731-8888111";
  ins.Dept = "所";
  ASSERT_TRUE(store::AddInspector(ins).ok());
  ins.Name = "张三丰";
  ASSERT_TRUE(store::AddInspector(ins).ok());
  ins.ID = 1;
  ins.Name = "李四光";
  ASSERT_TRUE(store::UpdateInspector(ins).ok());
  ASSERT_TRUE(store::DeleteInspectors({2}).ok());
  ExpectInStep("inspactors", {"name", "phone"}, {"张三丰", "888", "李四光"});
}

// A file of a release without the index gains it when opened, filled once
// from its live rows; so does a file that lost one of the triggers.
TEST_F(SearchIndexTest, AnOlderFileGainsTheIndexWhenOpened) {
  ASSERT_TRUE(store::AddMerchant(Mc("MA4L0001", "长沙星辰科技", "李四光", "0731-5550001")).ok());
  ASSERT_TRUE(store::AddMerchant(Mc("MA4L0002", "星辰科技二店", "王五", "5550")).ok());
  ASSERT_TRUE(store::DelMerchant({2}).ok());
  for (const char* c : {"name", "number", "legal_person", "phone"})
    Exec(std::string("DROP TABLE merchants_search_") + c);
  for (const char* t : {"insert", "update", "delete"})
    Exec(std::string("DROP TRIGGER merchants_search_") + t);
  {
    testing_support::LogCapture log;
    ASSERT_TRUE(store::PrepareDatabase().ok());
    EXPECT_NE(log.Text().find("search index merchants_search built for 1 rows in "), std::string::npos)
        << log.Text();
  }
  ExpectMerchantsInStep();

  Exec("DROP TRIGGER merchants_search_delete");
  ASSERT_TRUE(store::PrepareDatabase().ok());
  Exec("DELETE FROM merchants WHERE id = 1");  // only the trigger made anew takes it out
  ExpectMerchantsInStep();

  // Opening a file that has it changes nothing and logs nothing.
  testing_support::LogCapture log;
  ASSERT_TRUE(store::PrepareDatabase().ok());
  EXPECT_EQ(log.Text().find("search index"), std::string::npos) << log.Text();
}

// A restored package's rows are copied with the triggers off; its file gets
// the index filled from them.
TEST_F(SearchIndexTest, ARebuiltFileHasTheIndexOfItsRows) {
  ASSERT_TRUE(store::AddMerchant(Mc("MA4L0001", "长沙星辰科技", "李四光", "0731-5550001")).ok());
  ASSERT_TRUE(store::AddMerchant(Mc("MA4L0002", "星辰科技二店", "王五", "5550")).ok());
  ASSERT_TRUE(store::DelMerchant({1}).ok());
  ASSERT_TRUE(store::RebuildDatabase("core.dll", "rebuilt.dll").ok());
  store::SetDatabasePath("rebuilt.dll");
  ExpectMerchantsInStep();
  EXPECT_EQ(Ids("SELECT rowid FROM merchants_search_name WHERE merchants_search_name MATCH ?", "\"星辰科\""),
            std::vector<int64_t>{2});
}

}  // namespace
