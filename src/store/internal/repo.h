// The data-layer operations, once for every record type: first match, all
// matches, count, example filter, page, insert, partial update, column update
// and soft delete. Reads return live rows only (deleted_at is null); every
// write runs in a transaction of its own unless the caller holds one (the
// *InTx forms). Statements are parameterised; identifiers come from the
// record tables, never from input. Errors are returned, never thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"
#include "store/internal/db.h"
#include "store/internal/table.h"

namespace store {

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

// A condition on live rows: SQL text with "?" placeholders and their values.
// An empty condition matches every live row.
struct Cond {
  std::string sql;
  std::vector<SqlValue> args;
};

Cond And(Cond a, const Cond& b);
// "column = ?" with the value.
Cond Eq(const std::string& column, SqlValue value);

void Bind(SQLite::Statement& st, int index, const SqlValue& v);
void BindAll(SQLite::Statement& st, const std::vector<SqlValue>& args, int first = 1);

// Runs `fn(db)` inside BEGIN IMMEDIATE ... COMMIT; rolls back on error.
base::Status WithTransaction(SQLite::Database& db, const std::function<base::Status(SQLite::Database&)>& fn);

// ---- record <-> row ----

template <class R>
SqlValue FieldValue(const R& r, const Field<R>& f) {
  return std::visit(
      [&](auto m) -> SqlValue {
        using T = std::decay_t<decltype(r.*m)>;
        const auto& v = r.*m;
        if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, bool>)
          return static_cast<int64_t>(v ? 1 : 0);
        else if constexpr (std::is_same_v<T, base::DateTime>)
          return v.ToDbText();
        else if constexpr (std::is_same_v<T, std::optional<base::DateTime>>) {
          if (!v) return nullptr;
          return v->ToDbText();
        } else
          return static_cast<int64_t>(v);
      },
      f.member);
}

template <class R>
void ReadField(R& r, const Field<R>& f, const SQLite::Column& c) {
  std::visit(
      [&](auto m) {
        using T = std::decay_t<decltype(r.*m)>;
        auto& v = r.*m;
        if (c.isNull()) {
          v = T{};
          return;
        }
        if constexpr (std::is_same_v<T, std::string>)
          v = c.getString();
        else if constexpr (std::is_same_v<T, bool>)
          v = c.getInt64() != 0;
        else if constexpr (std::is_same_v<T, base::DateTime>)
          v = base::DateTime::FromDbText(c.getString()).value_or(base::DateTime{});
        else if constexpr (std::is_same_v<T, std::optional<base::DateTime>>)
          v = base::DateTime::FromDbText(c.getString());
        else
          v = static_cast<T>(c.getInt64());
      },
      f.member);
}

// "id","created_at",... in table order.
template <class R>
const std::string& SelectList() {
  static const std::string s = [] {
    std::string out;
    for (const auto& f : Table<R>::Fields()) {
      if (!out.empty()) out += ',';
      out += '"';
      out += f.column;
      out += '"';
    }
    return out;
  }();
  return s;
}

template <class R>
R ReadRow(SQLite::Statement& st) {
  R r;
  const auto& fields = Table<R>::Fields();
  for (size_t i = 0; i < fields.size(); ++i) ReadField(r, fields[i], st.getColumn(static_cast<int>(i)));
  return r;
}

// Condition from the non-zero fields of an example record, joined by AND.
template <class R>
Cond ExampleCond(const R& example) {
  Cond c;
  for (const auto& f : Table<R>::Fields()) {
    if (IsZeroField(example, f)) continue;
    c = And(std::move(c), Eq(f.column, FieldValue(example, f)));
  }
  return c;
}

inline std::string WhereLive(const Cond& c) {
  return c.sql.empty() ? std::string(" WHERE deleted_at IS NULL")
                       : " WHERE deleted_at IS NULL AND (" + c.sql + ")";
}

// ---- reads ----

// All live matches in `order` (default ascending id), at most `limit` rows
// (negative: no limit) after skipping `offset`.
template <class R>
base::Result<std::vector<R>> Find(SQLite::Database& db, const Cond& c, const std::string& order = "id",
                                  int64_t limit = -1, int64_t offset = 0) {
  try {
    std::string sql = "SELECT " + SelectList<R>() + " FROM \"" + Table<R>::kName + "\"" + WhereLive(c) +
                      " ORDER BY " + order + " LIMIT ? OFFSET ?";
    SQLite::Statement st(db, sql);
    BindAll(st, c.args);
    st.bind(static_cast<int>(c.args.size()) + 1, static_cast<int64_t>(limit));
    st.bind(static_cast<int>(c.args.size()) + 2, static_cast<int64_t>(offset < 0 ? 0 : offset));
    std::vector<R> out;
    while (st.executeStep()) out.push_back(ReadRow<R>(st));
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// The live match with the lowest id; a zero record (ID 0) when there is none.
template <class R>
base::Result<R> First(SQLite::Database& db, const Cond& c) {
  auto rows = Find<R>(db, c, "id", 1, 0);
  if (!rows.ok()) return rows.failure();
  if (rows->empty()) return R{};
  return std::move(rows->front());
}

template <class R>
base::Result<int64_t> Count(SQLite::Database& db, const Cond& c) {
  try {
    SQLite::Statement st(db, std::string("SELECT count(*) FROM \"") + Table<R>::kName + "\"" + WhereLive(c));
    BindAll(st, c.args);
    st.executeStep();
    return st.getColumn(0).getInt64();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// ---- writes ----

// Insert inside the caller's transaction. Writes every column; sets CreatedAt
// and UpdatedAt to now when zero; an ID of 0 is given by the database and
// stored into the record.
template <class R>
base::Status InsertInTx(SQLite::Database& db, R& r) {
  try {
    const base::DateTime now = base::DateTime::Now();
    if (r.CreatedAt.IsZero()) r.CreatedAt = now;
    if (r.UpdatedAt.IsZero()) r.UpdatedAt = now;
    std::string cols, marks;
    std::vector<SqlValue> args;
    for (const auto& f : Table<R>::Fields()) {
      if (std::string_view(f.column) == "id" && r.ID == 0) continue;
      if (!cols.empty()) {
        cols += ',';
        marks += ',';
      }
      cols += '"';
      cols += f.column;
      cols += '"';
      marks += '?';
      args.push_back(FieldValue(r, f));
    }
    SQLite::Statement st(
        db, std::string("INSERT INTO \"") + Table<R>::kName + "\" (" + cols + ") VALUES (" + marks + ")");
    BindAll(st, args);
    st.exec();
    if (r.ID == 0) r.ID = static_cast<uint64_t>(db.getLastInsertRowid());
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

template <class R>
base::Status Insert(SQLite::Database& db, R& r) {
  R copy = r;
  auto st = WithTransaction(db, [&](SQLite::Database& d) { return InsertInTx(d, copy); });
  if (st.ok()) r = std::move(copy);
  return st;
}

// Writes the non-zero fields of `changes` (DeletedAt and UpdatedAt excepted),
// the columns named in `alsoZero` whatever their value, and updated_at = now
// into the live row `id`, inside the caller's transaction.
template <class R>
base::Status UpdateNonZeroInTx(SQLite::Database& db, uint64_t id, const R& changes,
                               const std::vector<std::string_view>& alsoZero = {}) {
  try {
    std::string sets = "\"updated_at\"=?";
    std::vector<SqlValue> args{base::DateTime::Now().ToDbText()};
    for (const auto& f : Table<R>::Fields()) {
      const std::string_view col = f.column;
      if (col == "updated_at" || col == "deleted_at") continue;
      if (IsZeroField(changes, f) && std::find(alsoZero.begin(), alsoZero.end(), col) == alsoZero.end())
        continue;
      sets += ",\"";
      sets += f.column;
      sets += "\"=?";
      args.push_back(FieldValue(changes, f));
    }
    args.push_back(static_cast<int64_t>(id));
    SQLite::Statement st(db, std::string("UPDATE \"") + Table<R>::kName + "\" SET " + sets +
                                 " WHERE deleted_at IS NULL AND id=?");
    BindAll(st, args);
    st.exec();
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// Sets one column (and updated_at) on the live rows matching `c`, inside the
// caller's transaction. Returns the number of rows changed.
template <class R>
base::Result<int64_t> UpdateColumnInTx(SQLite::Database& db, const Cond& c, const std::string& column,
                                       SqlValue value) {
  try {
    SQLite::Statement q(db, std::string("UPDATE \"") + Table<R>::kName + "\" SET \"" + column +
                                "\"=?,\"updated_at\"=?" + WhereLive(c));
    Bind(q, 1, value);
    Bind(q, 2, base::DateTime::Now().ToDbText());
    BindAll(q, c.args, 3);
    return static_cast<int64_t>(q.exec());
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// As UpdateColumnInTx, in a transaction of its own.
template <class R>
base::Result<int64_t> UpdateColumn(SQLite::Database& db, const Cond& c, const std::string& column,
                                   SqlValue value) {
  int64_t changed = 0;
  auto st = WithTransaction(db, [&](SQLite::Database& d) -> base::Status {
    auto n = UpdateColumnInTx<R>(d, c, column, value);
    if (!n.ok()) return n.failure();
    changed = *n;
    return base::Status::Ok();
  });
  if (!st.ok()) return st.failure();
  return changed;
}

// Sets deleted_at = now on every live row matching `c` (every live row when
// `c` is empty). Returns the number of rows deleted.
template <class R>
base::Result<int64_t> SoftDeleteInTx(SQLite::Database& db, const Cond& c) {
  try {
    SQLite::Statement q(
        db, std::string("UPDATE \"") + Table<R>::kName + "\" SET \"deleted_at\"=?" + WhereLive(c));
    Bind(q, 1, base::DateTime::Now().ToDbText());
    BindAll(q, c.args, 2);
    return static_cast<int64_t>(q.exec());
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

template <class R>
base::Result<int64_t> SoftDelete(SQLite::Database& db, const Cond& c) {
  int64_t n = 0;
  auto st = WithTransaction(db, [&](SQLite::Database& d) -> base::Status {
    auto r = SoftDeleteInTx<R>(d, c);
    if (!r.ok()) return r.failure();
    n = *r;
    return base::Status::Ok();
  });
  if (!st.ok()) return st.failure();
  return n;
}

// "id IN (?,?,...)" for a list of identities (matches nothing when empty).
Cond IdIn(const std::vector<uint64_t>& ids);

}  // namespace store
