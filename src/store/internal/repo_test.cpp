/*
 * Checks the record operations against a real database file, with the merchants table as the
 * example. Each test starts from four freshly inserted live rows, whose identities the fixture
 * collects, and then reads, filters, updates or deletes through one open handle. Results are
 * mostly read back through the same operations; raw SQL is used where soft-deleted rows must be
 * seen, since those reads hide them.
 */
#include "store/internal/repo.h"

#include <gtest/gtest.h>

#include "store/internal/db.h"
#include "store/schema.h"
#include "testing/temp_dir.h"

namespace {

using store::Cond;
using store::Merchant;

class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SetDatabasePath("core.dll");
    ASSERT_TRUE(store::PrepareDatabase().ok());
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    db_ = std::move(*db);
    // One name comes twice on purpose, so that a filter by name can match more than one row.
    for (const char* name : {"甲店", "乙店", "丙店", "乙店"}) {
      Merchant m;
      m.Name = name;
      m.Phone = "555";
      ASSERT_TRUE(store::Insert(*db_, m).ok());
      ids_.push_back(m.ID);
    }
  }
  // Declared before `db_`, so destroyed after it: the handle is closed before the directory object
  // goes.
  testing_support::TempWorkDir dir_;
  std::unique_ptr<SQLite::Database> db_;
  std::vector<uint64_t> ids_;
};

TEST_F(RepoTest, InsertGivesGrowingIdsAndTimes) {
  EXPECT_EQ(ids_, (std::vector<uint64_t>{1, 2, 3, 4}));
  auto first = store::First<Merchant>(*db_, store::Eq("id", int64_t{1}));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->Name, "甲店");
  EXPECT_FALSE(first->CreatedAt.IsZero());
  EXPECT_FALSE(first->DeletedAt.has_value());
  // A non-zero ID is written as the row's identity.
  Merchant m;
  m.ID = 100;
  m.Name = "丁店";
  ASSERT_TRUE(store::Insert(*db_, m).ok());
  EXPECT_EQ(store::First<Merchant>(*db_, store::Eq("id", int64_t{100}))->Name, "丁店");
}

TEST_F(RepoTest, ExampleFilterIsExactAndSkipsZeroFields) {
  Merchant ex;
  ex.Name = "乙店";
  EXPECT_EQ(*store::Count<Merchant>(*db_, store::ExampleCond(ex)), 2);
  ex.Name = "乙";
  // The filter compares with "=", so a mere part of a stored name matches nothing.
  EXPECT_EQ(*store::Count<Merchant>(*db_, store::ExampleCond(ex)), 0);
  EXPECT_EQ(*store::Count<Merchant>(*db_, store::ExampleCond(Merchant{})), 4);  // all-zero: every row
  ex.Name = "乙店";
  ex.Phone = "556";
  // Two rows have the name but none has the phone; joined by AND, the fields match no row.
  EXPECT_EQ(*store::Count<Merchant>(*db_, store::ExampleCond(ex)), 0);
}

TEST_F(RepoTest, PageAndOrder) {
  // Limit 2 after skipping 1: of the ids 1 to 4, row 1 is passed over and 2 and 3 are returned.
  auto page = store::Find<Merchant>(*db_, Cond{}, "id", 2, 1);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].ID, 2u);
  EXPECT_EQ((*page)[1].ID, 3u);
  EXPECT_TRUE(store::Find<Merchant>(*db_, Cond{}, "id", 10, 10)->empty());
  EXPECT_EQ(store::Find<Merchant>(*db_, Cond{}, "id DESC", 1, 0)->front().ID, 4u);
}

TEST_F(RepoTest, SoftDeletedRowsStayButAreNeverRead) {
  auto n = store::SoftDelete<Merchant>(*db_, store::IdIn({2, 3, 999}));
  ASSERT_TRUE(n.ok());
  // The id 999 has no row and adds nothing to the count.
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(*store::SoftDelete<Merchant>(*db_, store::IdIn({2})), 0);  // deleting again changes nothing
  EXPECT_EQ(*store::Count<Merchant>(*db_, Cond{}), 2);
  EXPECT_EQ(store::First<Merchant>(*db_, store::Eq("id", int64_t{2}))->ID, 0u);  // zero record
  SQLite::Statement st(*db_, "SELECT count(*) FROM merchants WHERE deleted_at IS NOT NULL");
  st.executeStep();
  EXPECT_EQ(st.getColumn(0).getInt(), 2);
  // Identities are never reused.
  Merchant m;
  m.Name = "新店";
  ASSERT_TRUE(store::Insert(*db_, m).ok());
  // Rows 2 and 3 still occupy their ids, so the new row follows 4.
  EXPECT_EQ(m.ID, 5u);
  // Updates reach live rows only.
  EXPECT_EQ(*store::UpdateColumn<Merchant>(*db_, store::Eq("id", int64_t{2}), "phone", std::string("x")), 0);
  EXPECT_TRUE(store::IdIn({}).sql == "0");
  // Were the empty list turned into an empty condition, this would delete the live rows 1, 4 and
  // 5.
  EXPECT_EQ(*store::SoftDelete<Merchant>(*db_, store::IdIn({})), 0);
}

TEST_F(RepoTest, PartialUpdateWritesOnlyNonZeroFields) {
  Merchant changes;
  changes.Address = "北街1号";
  changes.AssignCount = 3;
  changes.DeletedAt = base::DateTime::Now();  // never written by an update
  const auto before = *store::First<Merchant>(*db_, store::Eq("id", int64_t{1}));
  // Called with no transaction open; SQLite then commits the single UPDATE by itself.
  ASSERT_TRUE(store::UpdateNonZeroInTx(*db_, 1, changes).ok());
  const auto after = *store::First<Merchant>(*db_, store::Eq("id", int64_t{1}));
  EXPECT_EQ(after.Name, "甲店");
  EXPECT_EQ(after.Phone, "555");
  EXPECT_EQ(after.Address, "北街1号");
  EXPECT_EQ(after.AssignCount, 3);
  EXPECT_FALSE(after.DeletedAt.has_value());
  EXPECT_EQ(after.CreatedAt, before.CreatedAt);
  EXPECT_FALSE(after.UpdatedAt.SameInstant(before.UpdatedAt));
}

TEST_F(RepoTest, AFailedStepRollsTheWholeTransactionBack) {
  auto st = store::WithTransaction(*db_, [](SQLite::Database& db) -> base::Status {
    Merchant m;
    m.Name = "半途";
    if (auto s = store::InsertInTx(db, m); !s.ok()) return s;
    // The insert has succeeded by now; returning an error makes WithTransaction leave before its
    // commit, which undoes the row.
    return base::Err("stop");
  });
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(*store::Count<Merchant>(*db_, store::Eq("name", std::string("半途"))), 0);
}

}  // namespace
