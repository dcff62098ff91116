/*
 * Keeps a stored, indexed ident for register rows, computed by IdentOf from their text columns,
 * with NULL meaning not computed yet. CreateIdentColumns must run before FillIdents, which reads
 * through the index it makes. ForgetIdent puts a row back to NULL for the next FillIdents, and
 * GoneExpr builds SQL over the stored values.
 */
#include "store/internal/ident_column.h"

#include <string>
#include <utility>
#include <vector>

#include "store/identity.h"
#include "store/internal/db.h"

namespace store {
namespace {

bool HasColumn(SQLite::Database& db, const char* table, const char* column) {
  SQLite::Statement st(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  st.bind(1, table);
  st.bind(2, column);
  return st.executeStep();
}

void CreateFor(SQLite::Database& db, const char* table) {
  // SQLite has no IF NOT EXISTS for ADD, so the lookup is what lets this run again on the same
  // file.
  if (!HasColumn(db, table, "ident")) db.exec(std::string("ALTER TABLE \"") + table + "\" ADD ident text");
  db.exec(std::string("CREATE INDEX IF NOT EXISTS \"idx_") + table + "_ident\" ON \"" + table + "\"(ident)");
}

// Reads (id, record) of the rows without ident, then writes each one's.
template <class R>
void FillFor(SQLite::Database& db, const char* table, const char* columns,
             void (*read)(SQLite::Statement&, R&)) {
  // Gathered in full before the first UPDATE, because writing ident changes the very index the
  // SELECT walks.
  std::vector<std::pair<int64_t, std::string>> found;
  {
    SQLite::Statement q(db, std::string("SELECT id, ") + columns + " FROM \"" + table +
                                "\" INDEXED BY \"idx_" + table + "_ident\" WHERE ident IS NULL");
    R rec;
    while (q.executeStep()) {
      read(q, rec);
      found.emplace_back(q.getColumn(0).getInt64(), IdentOf(rec));
    }
  }
  if (found.empty()) return;
  SQLite::Statement set(db, std::string("UPDATE \"") + table + "\" SET ident = ? WHERE id = ?");
  for (const auto& [id, ident] : found) {
    set.reset();
    // Binds a pointer into found, which outlives exec. SQLite refuses binds on a stepped
    // statement, hence the reset first.
    set.bindNoCopy(1, ident);
    set.bind(2, id);
    set.exec();
  }
}

std::string Text(SQLite::Statement& q, int col) {
  const char* s = q.getColumn(col).getText("");
  return s ? s : "";
}

}  // namespace

void CreateIdentColumns(SQLite::Database& db) {
  CreateFor(db, "inspactors");
  CreateFor(db, "merchants");
}

void FillIdents(SQLite::Database& db) {
  FillFor<Merchant>(db, "merchants", "number, name", [](SQLite::Statement& q, Merchant& m) {
    m.Number = Text(q, 1);
    m.Name = Text(q, 2);
  });
  FillFor<Inspector>(db, "inspactors", "number, name, dept", [](SQLite::Statement& q, Inspector& p) {
    p.Number = Text(q, 1);
    p.Name = Text(q, 2);
    p.Dept = Text(q, 3);
  });
}

std::string GoneExpr(const char* alias, const char* table) {
  const std::string a = alias;
  // If deleted row 5 and live row 9 share an ident, row 5 is gone only once 9 is deleted too. A
  // NULL ident equals nothing, so a deleted row without one counts as gone.
  return "(" + a + ".deleted_at IS NOT NULL AND NOT EXISTS (SELECT 1 FROM \"" + table +
         "\" AS live WHERE live.ident = " + a + ".ident AND live.deleted_at IS NULL))";
}

void ForgetIdent(SQLite::Database& db, const char* table, uint64_t id) {
  SQLite::Statement st(db, std::string("UPDATE \"") + table + "\" SET ident = NULL WHERE id = ?");
  st.bind(1, static_cast<int64_t>(id));
  st.exec();
}

}  // namespace store
