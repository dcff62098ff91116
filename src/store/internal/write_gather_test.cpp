#include "store/internal/write_gather.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "store/internal/db.h"
#include "store/test_database.h"

namespace store {
namespace {

// A table of `rows` rows of about 1 KiB each: far more than a small cache
// holds, so a change to all of them spills pages to the file mid-transaction.
void Fill(SQLite::Database& db, int rows) {
  db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  SQLite::Transaction tx(db);
  SQLite::Statement ins(db, "INSERT INTO t (v) VALUES (printf('%.1000c', 'a'))");
  for (int i = 0; i < rows; ++i) {
    ins.exec();
    ins.reset();
  }
  tx.commit();
}

std::string Summary(SQLite::Database& db) {
  return db.execAndGet("SELECT count(*) || ' ' || sum(length(v)) || ' ' || min(substr(v, 1, 1)) FROM t")
      .getString();
}

class WriteGatherTest : public ::testing::Test {
 public:
  // Rewrites every row inside one transaction with a cache of a few pages, so
  // that journal writes, syncs and database writes interleave.
  static void RewriteAll(SQLite::Database& db) {
    db.exec("PRAGMA cache_size = 8");
    db.exec("BEGIN");
    db.exec("UPDATE t SET v = printf('%.1200c', 'b')");
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.status().ok());
    auto db = OpenDb();
    ASSERT_TRUE(db.ok());
    ASSERT_STREQ("gather", sqlite3_vfs_find(nullptr)->zName);
    Fill(**db, kRows);
    before_ = Summary(**db);
  }

  static constexpr int kRows = 3000;
  testing::TempDatabase temp_;
  std::string before_;
};

TEST_F(WriteGatherTest, CommittedChangesAreSeenByAnotherHandle) {
  auto writer = OpenDb();
  auto reader = OpenDb();
  ASSERT_TRUE(writer.ok() && reader.ok());
  RewriteAll(**writer);
  (*writer)->exec("COMMIT");
  EXPECT_EQ(std::to_string(kRows) + " " + std::to_string(kRows * 1200) + " b", Summary(**reader));
  EXPECT_EQ("ok", (*reader)->execAndGet("PRAGMA integrity_check").getString());
}

TEST_F(WriteGatherTest, RollbackAfterSpillsRestoresEveryRow) {
  auto db = OpenDb();
  ASSERT_TRUE(db.ok());
  RewriteAll(**db);
  (*db)->exec("ROLLBACK");  // reads back the journal it has just written
  EXPECT_EQ(before_, Summary(**db));
  EXPECT_EQ("ok", (*db)->execAndGet("PRAGMA integrity_check").getString());
}

// The dying process of the test below: this test binary run again, with the
// database named in the environment; it does nothing in an ordinary run.
constexpr const char* kChildDbEnv = "LOTVANE_TEST_DYING_WRITER_DB";

TEST(WriteGatherChild, DiesMidTransaction) {
  const char* path = std::getenv(kChildDbEnv);
  if (path == nullptr || *path == '\0')
    GTEST_SKIP() << "run by ProcessDyingMidTransactionLeavesTheFileAsBefore";
  SetDatabasePath(path);
  auto db = OpenDb();
  if (!db.ok()) std::_Exit(2);
  try {
    WriteGatherTest::RewriteAll(**db);
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(0);  // no commit, no close: what is kept in memory is lost
}

// The process dies with writes still gathered in memory: the next handle
// rolls the hot journal back and finds the file as it was before the change.
TEST_F(WriteGatherTest, ProcessDyingMidTransactionLeavesTheFileAsBefore) {
  platform::SetEnv(kChildDbEnv, DatabasePath());
  auto status = platform::RunProgram(platform::ExecutablePath(), {"--gtest_filter=WriteGatherChild.*"});
  platform::UnsetEnv(kChildDbEnv);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(0, *status);
  auto db = OpenDb();
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(before_, Summary(**db));
  EXPECT_EQ("ok", (*db)->execAndGet("PRAGMA integrity_check").getString());
}

}  // namespace
}  // namespace store
