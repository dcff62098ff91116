// SQLite's process-wide settings (the page pool among them) are made before
// the first test, as the program makes them before its first handle: they can
// only be made while the library is unused, and a test that opens a file with
// SQLiteCpp directly would otherwise leave them unmade for every later test of
// the same process.
#include <gtest/gtest.h>

#include "store/internal/db.h"

namespace {

class SqliteSetup : public ::testing::Environment {
 public:
  void SetUp() override { store::ConfigureSqlite(); }
};

[[maybe_unused]] ::testing::Environment* const kSqliteSetup =
    ::testing::AddGlobalTestEnvironment(new SqliteSetup);

}  // namespace
