// The kind of a store error comes from SQLite's result code, so that callers
// can switch on it instead of reading the text.
#include "store/internal/db.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(SqlError, KindFollowsTheResultCode) {
  struct Case {
    int rc;
    base::ErrorKind kind;
  } cases[] = {
      {SQLITE_BUSY, base::ErrorKind::kBusy},
      {SQLITE_BUSY_SNAPSHOT, base::ErrorKind::kBusy},  // extended codes by their primary code
      {SQLITE_LOCKED, base::ErrorKind::kBusy},
      {SQLITE_IOERR_WRITE, base::ErrorKind::kIo},
      {SQLITE_FULL, base::ErrorKind::kIo},
      {SQLITE_CONSTRAINT, base::ErrorKind::kFailed},
      {SQLITE_AUTH, base::ErrorKind::kFailed},  // refused, but by no fault plan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    base::Error e = store::SqlError(SQLite::Exception("database is locked", c.rc), "save");
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.message, "save: database is locked");
  }
  EXPECT_EQ(store::SqlError(std::runtime_error("other")).kind, base::ErrorKind::kFailed);
  EXPECT_EQ(store::SqlError(std::runtime_error("other")).message, "other");
}

}  // namespace
