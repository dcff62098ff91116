#include "store/schema.h"

#include <set>

#include "log/log.h"
#include "store/internal/db.h"
#include "store/internal/draw_internal.h"
#include "store/internal/live_ids.h"
#include "store/internal/repo.h"
#include "store/internal/search_index.h"
#include "store/internal/seed.h"
#include "store/settings.h"
#include "store/users.h"

namespace store {
namespace {

std::set<std::string> ColumnsOf(SQLite::Database& db, const std::string& table) {
  std::set<std::string> cols;
  SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
  st.bind(1, table);
  while (st.executeStep()) cols.insert(st.getColumn(0).getString());
  return cols;
}

void CreateJoinTable(SQLite::Database& db, const std::string& name, const std::string& other) {
  if (HasSchemaEntry(db, "table", name)) return;
  db.exec("CREATE TABLE \"" + name + "\" (\"inspact_group_id\" integer,\"" + other +
          "\" integer, PRIMARY KEY (\"inspact_group_id\",\"" + other + "\"))");
}

template <class R>
void Migrate(SQLite::Database& db) {
  const std::string table = Table<R>::kName;
  if constexpr (std::is_same_v<R, DrawGroup>) {
    CreateJoinTable(db, "Group_Inspactor", "inspactor_id");
    CreateJoinTable(db, "Group_Merchant", "merchant_id");
  }
  if (!HasSchemaEntry(db, "table", table)) {
    std::string cols;
    for (const auto& f : Table<R>::Fields()) {
      if (!cols.empty()) cols += ',';
      cols += "\"" + std::string(f.column) + "\" " + f.sqlType;
    }
    db.exec("CREATE TABLE \"" + table + "\" (" + cols + ")");
  } else {
    // Missing columns are added at the end; nothing is altered or dropped.
    const auto have = ColumnsOf(db, table);
    for (const auto& f : Table<R>::Fields()) {
      if (have.count(f.column)) continue;
      db.exec("ALTER TABLE \"" + table + "\" ADD \"" + std::string(f.column) + "\" " + f.sqlType);
    }
  }
  const std::string index = "idx_" + table + "_deleted_at";
  if (!HasSchemaEntry(db, "index", index)) {
    db.exec("CREATE INDEX \"" + index + "\" ON \"" + table + "\"(deleted_at)");
  }
}

}  // namespace

base::Status CreateSchemaOn(SQLite::Database& db) {
  try {
    Migrate<Config>(db);
    Migrate<Inspector>(db);
    Migrate<Merchant>(db);
    Migrate<User>(db);
    Migrate<DrawRecord>(db);
    Migrate<DrawGroup>(db);
    CreateDrawTables(db);
    CreateSearchIndexes(db);
  } catch (const std::exception& e) {
    return SqlError(e, kConnectFailed);
  }
  return base::Status::Ok();
}

base::Status PrepareOn(SQLite::Database& db) {
  if (auto st = CreateSchemaOn(db); !st.ok()) return st;
  if (auto st = initCfg(db); !st.ok()) return st;
  if (auto st = initUser(db); !st.ok()) return st;
  return WrapMd5Digests(db);
}

base::Status PrepareDatabase() {
  ForgetLiveIds();  // lists kept from a file that may since have been replaced
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return PrepareOn(**db);
}

}  // namespace store
