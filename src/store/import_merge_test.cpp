// The merge of records into a register against a temporary database file.
// The old rows' keys are read beside the storing of the first records; the
// merge is run with them taken as soon as they are read, after 100 records
// (mid-way through a group of 64) and only at the commit: each must leave
// exactly the last record of every key live.
#include "store/import_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/internal/db.h"
#include "store/test_database.h"

namespace store {
namespace {

class MergeTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_.status().ok()) << file_.status().error();
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    db_ = std::move(*db);
  }

  static store::Inspector Rec(const std::string& name, const std::string& number, const std::string& phone) {
    store::Inspector r;
    r.Name = name;
    r.Number = number;
    r.Phone = phone;
    return r;
  }

  // "name|number|phone" of every live row, and the number of all rows.
  std::multiset<std::string> Live() {
    std::multiset<std::string> out;
    SQLite::Statement q(*db_, "SELECT name, number, phone FROM inspactors WHERE deleted_at IS NULL");
    while (q.executeStep()) {
      out.insert(q.getColumn(0).getString() + "|" + q.getColumn(1).getString() + "|" +
                 q.getColumn(2).getString());
    }
    return out;
  }
  int64_t Rows() { return db_->execAndGet("SELECT count(*) FROM inspactors").getInt64(); }

  // Merges `recs`; the count of records that replaced a live row goes to
  // `replaced` when given.
  base::Status MergeAll(const std::vector<store::Inspector>& recs, int64_t* replaced = nullptr,
                        bool keepLeaders = false) {
    auto merge = ImportMerge<store::Inspector>::Begin(GetParam());
    if (!merge.ok()) return base::Err(merge.error());
    for (const auto& r : recs) {
      base::Status st = (*merge)->Add(r);
      if (!st.ok()) return st;
    }
    if (keepLeaders) (*merge)->KeepLeaders();
    base::Status st = (*merge)->Commit();
    if (replaced) *replaced = (*merge)->Replaced();
    return st;
  }

  store::testing::TempDatabase file_;
  std::unique_ptr<SQLite::Database> db_;  // after file_: closed first
};

// Old rows (one key live three times, one already deleted, one without a
// number) and an upload whose keys repeat next to each other, far apart and
// across the 64-record groups of the merge.
TEST_P(MergeTest, LastRecordOfEachKeyStaysLive) {
  db_->exec(
      "INSERT INTO inspactors (name, number, phone, deleted_at) VALUES ('甲', 'A', 'old', NULL),"
      " ('甲', 'A', 'old', NULL), ('甲', 'A', 'old', NULL), ('乙', 'B', 'gone', '2020-01-01 00:00:00'),"
      " ('丙', NULL, 'no number', NULL), ('丁', 'D', 'untouched', NULL)");
  std::vector<store::Inspector> recs;
  std::map<std::string, std::string> last;  // "name|number" -> phone of the record that must stay
  for (int i = 0; i < 300; ++i) {
    const int k = i % 7 == 0 ? 0 : i % 41;
    const std::string name = k == 0 ? "甲" : "人" + std::to_string(k);
    const std::string number = k == 0 ? "A" : "N" + std::to_string(k % 13);
    recs.push_back(Rec(name, number, std::to_string(i)));
    last[name + "|" + number] = std::to_string(i);
  }
  recs.push_back(Rec("乙", "B", "new"));
  last["乙|B"] = "new";
  for (int upload = 1; upload <= 2; ++upload) {
    SCOPED_TRACE(upload);
    int64_t replaced = -1;
    ASSERT_TRUE(MergeAll(recs, &replaced).ok());
    // Each record either adds a key the register lacked or replaces a live
    // row: the first time every key but 甲|A is new (乙|B was deleted), the
    // second time none is.
    const int64_t added = upload == 1 ? static_cast<int64_t>(last.size()) - 1 : 0;
    EXPECT_EQ(static_cast<int64_t>(recs.size()) - added, replaced);
    std::multiset<std::string> want = {"丙||no number", "丁|D|untouched"};
    for (const auto& [key, phone] : last) want.insert(key + "|" + phone);
    EXPECT_EQ(want, Live());
    EXPECT_EQ(6 + upload * static_cast<int64_t>(recs.size()), Rows());
  }
}

// A merge that ends without its commit (while the keys may still be read)
// leaves the register as it was.
TEST_P(MergeTest, MergeWithoutCommitChangesNothing) {
  db_->exec("INSERT INTO inspactors (name, number, phone) VALUES ('甲', 'A', 'old')");
  for (size_t added : {size_t{0}, size_t{1}, size_t{200}}) {
    auto merge = ImportMerge<store::Inspector>::Begin(GetParam());
    ASSERT_TRUE(merge.ok());
    for (size_t i = 0; i < added; ++i) ASSERT_TRUE((*merge)->Add(Rec("甲", "A", std::to_string(i))).ok());
  }
  EXPECT_EQ(std::multiset<std::string>{"甲|A|old"}, Live());
  EXPECT_EQ(1, Rows());
}

// A workbook without the leader column keeps the leader mark of each row it
// replaces (also through a repeated key); with the column, the records decide.
TEST_P(MergeTest, LeaderMarkKeptOnlyWhenAsked) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    db_->exec("UPDATE inspactors SET deleted_at = '2020-01-01 00:00:00'");
    db_->exec(
        "INSERT INTO inspactors (name, number, phone, is_leader) VALUES ('甲', 'A', 'old', 1),"
        " ('乙', 'B', 'old', 0), ('丙', 'C', 'old', 1)");
    std::vector<store::Inspector> recs;
    for (int i = 0; i < 150; ++i) recs.push_back(Rec("人" + std::to_string(i), "N", "x"));
    recs.push_back(Rec("甲", "A", "1"));
    recs.push_back(Rec("乙", "B", "1"));
    recs.push_back(Rec("甲", "A", "2"));
    ASSERT_TRUE(MergeAll(recs, nullptr, keep).ok());
    std::multiset<std::string> leaders;
    SQLite::Statement q(*db_, "SELECT name || phone FROM inspactors WHERE deleted_at IS NULL AND is_leader");
    while (q.executeStep()) leaders.insert(q.getColumn(0).getString());
    const std::multiset<std::string> want =
        keep ? std::multiset<std::string>{"甲2", "丙old"} : std::multiset<std::string>{"丙old"};
    EXPECT_EQ(want, leaders);
  }
}

INSTANTIATE_TEST_SUITE_P(KeysAfter, MergeTest, ::testing::Values(size_t{0}, size_t{100}, SIZE_MAX));

}  // namespace
}  // namespace store
