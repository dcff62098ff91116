#include "store/internal/page_pool.h"

#include <gtest/gtest.h>

#include "store/internal/db.h"
#include "testing/temp_dir.h"

namespace {

constexpr size_t kChunk = size_t{2} << 20;

// A large cache fills the pool, closing the handle gives its memory back, and
// the pages taken again (from memory handed back and backed anew) hold what
// SQLite wrote into them.
TEST(PagePool, GivesBackWhatAClosedHandleHeldAndReusesItIntact) {
  testing_support::TempWorkDir dir;
  store::SetDatabasePath("core.dll");
  const store::PagePoolUse before = store::PagePoolNow();
  for (int round = 0; round < 2; ++round) {
    {
      auto db = store::OpenDb();
      ASSERT_TRUE(db.ok()) << db.error();
      (*db)->exec("PRAGMA cache_size = 8000");
      (*db)->exec("CREATE TABLE IF NOT EXISTS t (v TEXT)");
      (*db)->exec("DELETE FROM t");
      // About 24 MB of rows in one transaction: every page stays in the cache.
      (*db)->exec("BEGIN");
      (*db)->exec(
          "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<6000) "
          "INSERT INTO t SELECT printf('%d', i) || zeroblob(4000) FROM k");
      const store::PagePoolUse full = store::PagePoolNow();
      EXPECT_GT(full.pagesInUse, before.pagesInUse + 5000) << round;
      EXPECT_GT(full.bytesBacked, before.bytesBacked + 10 * kChunk) << round;
      (*db)->exec("COMMIT");
      EXPECT_EQ((*db)->execAndGet("SELECT sum(CAST(v AS INTEGER)) FROM t").getInt64(), 6000 * 6001 / 2)
          << round;
    }
    const store::PagePoolUse after = store::PagePoolNow();
    EXPECT_EQ(after.pagesInUse, before.pagesInUse) << round;
    EXPECT_LE(after.bytesBacked, before.bytesBacked + kChunk) << round;  // one empty chunk kept
  }
  store::SetDatabasePath("core.dll");
}

}  // namespace
