#include "store/internal/live_ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "store/internal/db.h"
#include "store/inspectors.h"
#include "store/merchants.h"
#include "store/schema.h"
#include "testing/temp_dir.h"

namespace {

std::vector<uint64_t> Ids(const std::vector<store::Inspector>& rows) {
  std::vector<uint64_t> out;
  for (const auto& r : rows) out.push_back(r.ID);
  return out;
}

// A connection of its own, as another program would open the file: it
// writes without passing through the register code at all.
void Outside(const std::string& sql) {
  SQLite::Database db(store::DatabasePath(), SQLite::OPEN_READWRITE);
  db.setBusyTimeout(5000);
  db.exec(sql);
}

class LiveIdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SetDatabasePath("core.dll");
    ASSERT_TRUE(store::PrepareDatabase().ok());
  }
  void Fill(int n) {
    Outside("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<" + std::to_string(n) +
            ") INSERT INTO inspactors(created_at,updated_at,name,dept,is_leader,assign_count) "
            "SELECT '2020-01-01 00:00:00+08:00','2020-01-01 00:00:00+08:00','n'||i,'d',i%5=0,0 FROM k");
  }
  static store::Page<store::Inspector> List(int64_t page, int64_t size, store::InspectorFilter f = {},
                                            bool leaders = true) {
    auto p = store::GetInspector(leaders, base::Pager{0, size, page}, f);
    EXPECT_TRUE(p.ok()) << p.error();
    return p.ok() ? *p : store::Page<store::Inspector>{};
  }

  testing_support::TempWorkDir dir_;
};

TEST_F(LiveIdsTest, PagesFollowEveryCommitWhoeverMadeIt) {
  Fill(25);
  auto p = List(3, 10);
  EXPECT_EQ(p.Pager.Total, 25);
  EXPECT_EQ(Ids(p.Rows), (std::vector<uint64_t>{21, 22, 23, 24, 25}));

  // Another connection deletes one row and adds one: the next page is read
  // from the file as it now is, not from what was kept of it.
  Outside(
      "UPDATE inspactors SET deleted_at='2020-01-02 00:00:00+08:00' WHERE id=21;"
      "INSERT INTO inspactors(id,created_at,updated_at,name,dept) VALUES(40,'','','late','d')");
  p = List(3, 10);
  EXPECT_EQ(p.Pager.Total, 25);
  EXPECT_EQ(Ids(p.Rows), (std::vector<uint64_t>{22, 23, 24, 25, 40}));

  // A transaction rolled back leaves the lists as they were.
  Outside("BEGIN; DELETE FROM inspactors; ROLLBACK");
  EXPECT_EQ(Ids(List(3, 10).Rows), (std::vector<uint64_t>{22, 23, 24, 25, 40}));

  // The draw's list (without leaders: every fifth row is one) is kept apart
  // from the full list of the same table.
  p = List(1, 100, {}, false);
  EXPECT_EQ(p.Pager.Total, 20);
  EXPECT_EQ(p.Rows.size(), 20u);
  EXPECT_EQ(List(1, 100).Pager.Total, 25);

  // Past the end: the true total and no rows.
  p = List(4, 10);
  EXPECT_EQ(p.Pager.Total, 25);
  EXPECT_TRUE(p.Rows.empty());
}

TEST_F(LiveIdsTest, FiltersAreKeptApartByTheirValues) {
  Fill(10);
  EXPECT_EQ(Ids(List(1, 10, {{"name", "n5"}}).Rows), (std::vector<uint64_t>{5}));
  EXPECT_EQ(Ids(List(1, 10, {{"name", "n6"}}).Rows), (std::vector<uint64_t>{6}));
  Outside("UPDATE inspactors SET name='n6' WHERE id=5");
  EXPECT_TRUE(List(1, 10, {{"name", "n5"}}).Rows.empty());
  EXPECT_EQ(Ids(List(1, 10, {{"name", "n6"}}).Rows), (std::vector<uint64_t>{5, 6}));
  // The same value in another table or another filter is another list.
  store::Merchant m;
  m.Name = "n6";
  auto mc = store::GetMc(base::Pager{}, m);
  ASSERT_TRUE(mc.ok());
  EXPECT_EQ(mc->Pager.Total, 0);
  EXPECT_TRUE(List(1, 10, {{"phone", "n6"}}).Rows.empty());
}

TEST_F(LiveIdsTest, AFileMadeAnewIsReadAnew) {
  Fill(7);
  EXPECT_EQ(List(1, 10).Pager.Total, 7);
  std::filesystem::remove("core.dll");
  ASSERT_TRUE(store::PrepareDatabase().ok());
  Fill(3);
  EXPECT_EQ(Ids(List(1, 10).Rows), (std::vector<uint64_t>{1, 2, 3}));
}

// Another program may switch the file to a write-ahead log, whose commits
// leave the main file's header alone.
TEST_F(LiveIdsTest, CommitsToAWriteAheadLogAreSeen) {
  Fill(5);
  EXPECT_EQ(List(1, 10).Pager.Total, 5);  // the handle kept for readers is open from here on
  SQLite::Database other(store::DatabasePath(), SQLite::OPEN_READWRITE);
  other.setBusyTimeout(5000);
  ASSERT_EQ(other.execAndGet("PRAGMA journal_mode=WAL").getString(), "wal");
  EXPECT_EQ(List(1, 10).Pager.Total, 5);
  other.exec("INSERT INTO inspactors(created_at,updated_at,name,dept) VALUES('','','x','d')");
  EXPECT_EQ(List(1, 10).Pager.Total, 6);
  other.exec("UPDATE inspactors SET deleted_at='2020-01-02 00:00:00+08:00' WHERE id=1");
  EXPECT_EQ(Ids(List(1, 10).Rows), (std::vector<uint64_t>{2, 3, 4, 5, 6}));
}

// Lists read while another thread writes: each answer is one state of the
// file, so its total always agrees with the rows it shows.
TEST_F(LiveIdsTest, TotalAndRowsAgreeUnderConcurrentWrites) {
  Fill(50);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 150 && !stop; ++i) {
      store::Inspector ins;
      ins.Name = "w" + std::to_string(i);
      ins.Dept = "d";
      EXPECT_TRUE(store::AddInspector(ins).ok());
      if (i % 3 == 0) EXPECT_TRUE(store::DeleteInspectors({static_cast<uint64_t>(i + 1)}).ok());
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> checked{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 60; ++i) {
        auto p = store::GetInspector(true, base::Pager{0, 1000, 1}, {});
        ASSERT_TRUE(p.ok()) << p.error();
        ASSERT_EQ(static_cast<int64_t>(p->Rows.size()), p->Pager.Total);
        for (size_t k = 1; k < p->Rows.size(); ++k) ASSERT_LT(p->Rows[k - 1].ID, p->Rows[k].ID);
        ++checked;
      }
    });
  }
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
  EXPECT_EQ(checked.load(), 240);
}

}  // namespace
