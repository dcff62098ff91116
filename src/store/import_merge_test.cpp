// The merge of records into a register by identity, against a temporary
// database file: a record of the register named again keeps its id and takes
// the changed fields; new ones are added; the rest are reported missing.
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

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_.status().ok()) << file_.status().error();
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    db_ = std::move(*db);
  }

  static Inspector Person(const std::string& name, const std::string& number, const std::string& phone,
                          bool leader = false) {
    Inspector r;
    r.Name = name;
    r.Number = number;
    r.Phone = phone;
    r.IsLeader = leader;
    return r;
  }
  static Merchant Entity(const std::string& name, const std::string& number, const std::string& address,
                         const std::string& seq = "") {
    Merchant m;
    m.Name = name;
    m.Number = number;
    m.Address = address;
    m.Seq = seq;
    return m;
  }

  // "id|name|number|phone" (inspectors) of every live row, by id.
  std::vector<std::string> Live(const std::string& sql) {
    std::vector<std::string> out;
    SQLite::Statement q(*db_, sql);
    while (q.executeStep()) {
      std::string line;
      for (int i = 0; i < q.getColumnCount(); ++i) line += (i ? "|" : "") + q.getColumn(i).getString();
      out.push_back(line);
    }
    return out;
  }

  template <class T>
  base::Status MergeAll(std::vector<T> recs, MergeCounts* counts = nullptr, bool keepMarks = false,
                        std::vector<MissingRecord>* missing = nullptr, int64_t* missingTotal = nullptr) {
    auto merge = ImportMerge<T>::Begin();
    if (!merge.ok()) return merge.failure();
    for (auto& r : recs) {
      if (base::Status st = (*merge)->Add(std::move(r)); !st.ok()) return st;
    }
    if (keepMarks) {
      if constexpr (std::is_same_v<T, Inspector>)
        (*merge)->KeepLeaders();
      else
        (*merge)->KeepRiskClasses();
    }
    base::Status st = (*merge)->Commit();
    if (counts) *counts = (*merge)->Counts();
    int64_t total = 0;
    if (missing) *missing = (*merge)->Missing(1000, &total);
    if (missingTotal) *missingTotal = total;
    return st;
  }

  store::testing::TempDatabase file_;
  std::unique_ptr<SQLite::Database> db_;  // after file_: closed first
};

// The monthly re-import: the same entities spelt as office programs spell
// them keep their records (and ids); changed fields are written and counted,
// 序号 is written but not counted; new entities are added; those the file no
// longer holds are listed, not touched.
TEST_F(MergeTest, ReimportUpdatesInPlaceAndListsMissing) {
  ASSERT_TRUE(MergeAll<Merchant>({Entity("甲公司", "91330106MA2B0F0A1X", "一路1号", "1"),
                                  Entity("乙公司", "91330106MA2B0F0A2Y", "二路2号", "2"),
                                  Entity("丙公司", "91330106MA2B0F0A3Z", "三路3号", "3"),
                                  Entity("丁公司", "", "四路4号", "4")})
                  .ok());
  db_->exec("UPDATE merchants SET assign_count = 2, risk_class = 'B' WHERE name = '甲公司'");
  const auto before = Live("SELECT id, name FROM merchants WHERE deleted_at IS NULL ORDER BY id");
  MergeCounts counts;
  std::vector<MissingRecord> missing;
  int64_t missingTotal = 0;
  ASSERT_TRUE(MergeAll<Merchant>(
                  {// trailing spaces and full-width forms: the same entity, unchanged
                   Entity("甲公司  ", "９１３３０１０６ＭＡ２Ｂ０Ｆ０Ａ１Ｘ", "一路1号", "7"),
                   // the same code, a new address: one field changed
                   Entity("乙公司", " 91330106MA2B0F0A2Y ", "二路22号", "8"),
                   // no code: known by its name
                   Entity("丁公司 ", "", "四路4号", "9"),
                   // new
                   Entity("戊公司", "91330106MA2B0F0A5Q", "五路5号", "10")},
                  &counts, /*keepMarks=*/true, &missing, &missingTotal)
                  .ok());
  EXPECT_EQ(1, counts.added);
  EXPECT_EQ(1, counts.updated);
  EXPECT_EQ(1, counts.fieldsChanged);
  EXPECT_EQ(2, counts.unchanged);
  EXPECT_EQ(1, missingTotal);
  ASSERT_EQ(1u, missing.size());
  EXPECT_EQ("丙公司", missing[0].name);
  // Every record kept its id, its counter and its class; texts are stored
  // trimmed and half-width; the missing one is still live.
  EXPECT_EQ(
      (std::vector<std::string>{before[0] + "|91330106MA2B0F0A1X|一路1号|7|2|B",
                                before[1] + "|91330106MA2B0F0A2Y|二路22号|8|0|",
                                before[2] + "|91330106MA2B0F0A3Z|三路3号|3|0|", before[3] + "||四路4号|9|0|",
                                "戊公司|91330106MA2B0F0A5Q|五路5号|10|0|"}),
      [&] {
        auto rows = Live(
            "SELECT id || '|' || name, number, address, seq, assign_count, coalesce(risk_class, '') "
            "FROM merchants WHERE deleted_at IS NULL ORDER BY id");
        rows.back() = rows.back().substr(rows.back().find('|') + 1);  // the new id is the database's
        return rows;
      }());
  EXPECT_EQ(5, db_->execAndGet("SELECT count(*) FROM merchants").getInt64());
}

// Rows of one upload naming the same person: one record, the last row's
// values, also across the groups the merge inserts in; with a leader column
// the rows decide 组长, without one it stays as it was; 暂停抽取 always stays.
TEST_F(MergeTest, RepeatedRowsAndMarks) {
  db_->exec(
      "INSERT INTO inspactors (name, number, phone, is_leader, paused, ident) VALUES "
      "('甲', 'A1', 'old', 1, 1, 'C:A1'), ('乙', 'B1', 'old', 0, 0, 'C:B1')");
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    std::vector<Inspector> recs;
    for (int i = 0; i < 150; ++i)
      recs.push_back(Person("人" + std::to_string(i), "N" + std::to_string(i % 70), "x"));
    recs.push_back(Person("甲", "A1", "1", false));
    recs.push_back(Person("乙", "B1", "1", true));
    recs.push_back(Person("甲", "A1", "2", false));
    MergeCounts counts;
    ASSERT_TRUE(MergeAll(recs, &counts, keep).ok());
    if (keep) EXPECT_EQ(70, counts.added);
    const std::vector<std::string> want = keep ? std::vector<std::string>{"甲|2|1|1", "乙|1|0|0"}
                                               : std::vector<std::string>{"甲|2|0|1", "乙|1|1|0"};
    EXPECT_EQ(want, Live("SELECT name, phone, is_leader, paused FROM inspactors WHERE number IN ('A1', 'B1') "
                         "AND deleted_at IS NULL ORDER BY id"));
    // Each number once; the last of its rows.
    EXPECT_EQ(
        (std::vector<std::string>{"70|70"}),
        Live("SELECT count(*), count(DISTINCT number) FROM inspactors WHERE deleted_at IS NULL AND number "
             "LIKE 'N%'"));
    EXPECT_EQ((std::vector<std::string>{"人149"}), Live("SELECT name FROM inspactors WHERE number = 'N9'"));
  }
}

// A merge that ends without its commit leaves the register as it was.
TEST_F(MergeTest, MergeWithoutCommitChangesNothing) {
  db_->exec("INSERT INTO inspactors (name, number, phone, ident) VALUES ('甲', 'A1', 'old', 'C:A1')");
  for (size_t added : {size_t{0}, size_t{1}, size_t{200}}) {
    auto merge = ImportMerge<Inspector>::Begin();
    ASSERT_TRUE(merge.ok());
    for (size_t i = 0; i < added; ++i) ASSERT_TRUE((*merge)->Add(Person("甲", "A1", std::to_string(i))).ok());
  }
  EXPECT_EQ((std::vector<std::string>{"甲|A1|old"}), Live("SELECT name, number, phone FROM inspactors"));
}

// A register holding one entity twice (imports of an earlier release): the
// newest record takes the upload, the older is neither changed nor missing.
TEST_F(MergeTest, ExistingDuplicatesAreNotMissing) {
  db_->exec(
      "INSERT INTO merchants (name, number, address) VALUES ('甲公司', '91330106MA2B0F0A1X', 'old'),"
      " ('甲公司 ', '91330106MA2B0F0A1X', 'old')");
  MergeCounts counts;
  int64_t missingTotal = -1;
  ASSERT_TRUE(MergeAll<Merchant>({Entity("甲公司", "91330106MA2B0F0A1X", "new")}, &counts, true, nullptr,
                                 &missingTotal)
                  .ok());
  EXPECT_EQ(0, missingTotal);
  EXPECT_EQ(1, counts.updated);
  EXPECT_EQ((std::vector<std::string>{"1|old", "2|new"}),
            Live("SELECT id, address FROM merchants ORDER BY id"));
}

}  // namespace
}  // namespace store
