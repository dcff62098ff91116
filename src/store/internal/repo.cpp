/*
 * Builds conditions as SQL text with their values in placeholder order, binds those values to
 * statements, and runs a caller's write steps so that they commit together or not at all.
 */
#include "store/internal/repo.h"

#include "store/internal/db.h"

namespace store {

Cond And(Cond a, const Cond& b) {
  if (b.sql.empty()) return a;
  if (a.sql.empty()) return b;
  // Texts and values are appended in the same order, so each "?" keeps its value. No parentheses
  // are added: a part with an OR must bring its own.
  a.sql = a.sql + " AND " + b.sql;
  a.args.insert(a.args.end(), b.args.begin(), b.args.end());
  return a;
}

Cond Eq(const std::string& column, SqlValue value) {
  return Cond{"\"" + column + "\" = ?", {std::move(value)}};
}

void Bind(SQLite::Statement& st, int index, const SqlValue& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>)
          st.bind(index);
        else if constexpr (std::is_same_v<T, int64_t>)
          st.bind(index, static_cast<int64_t>(x));
        else
          st.bind(index, x);
      },
      v);
}

void BindAll(SQLite::Statement& st, const std::vector<SqlValue>& args, int first) {
  for (size_t i = 0; i < args.size(); ++i) Bind(st, first + static_cast<int>(i), args[i]);
}

base::Status WithTransaction(SQLite::Database& db, const std::function<base::Status(SQLite::Database&)>& fn) {
  try {
    // Declared before `tx`, so destroyed after it: a rollback finishes while the gate still
    // exists.
    WriteGate gate;
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    base::Status st = fn(db);
    if (!st.ok()) return st;  // the transaction rolls back when it goes out of scope
    tx.commit();
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

Cond IdIn(const std::vector<uint64_t>& ids) {
  // An empty text would match every live row; the constant 0 matches none.
  if (ids.empty()) return Cond{"0", {}};
  Cond c;
  c.sql = "id IN (";
  for (size_t i = 0; i < ids.size(); ++i) {
    c.sql += i ? ",?" : "?";
    c.args.push_back(static_cast<int64_t>(ids[i]));
  }
  c.sql += ")";
  return c;
}

}  // namespace store
