/*
 * Streams register rows to a caller's sink for the exports, and collects the ids of draws in a
 * span of days. The two register functions turn their filter into a condition and share one
 * template, which builds a SELECT from the field table, binds the condition's values and refills a
 * single record for each row. The draw query stands apart: it runs through the SQLiteCpp wrapper
 * and returns its ids as one list.
 */
#include "store/export_rows.h"

#include <memory>
#include <string_view>

#include "store/internal/db.h"
#include "store/internal/repo.h"
#include "store/internal/table.h"
#include "store/internal/text_filter.h"

namespace store {
namespace {

void BindArgs(sqlite3_stmt* st, const std::vector<SqlValue>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    // SQLite numbers parameters from 1, so args[0] goes to the first placeholder.
    const int at = static_cast<int>(i) + 1;
    if (const auto* n = std::get_if<int64_t>(&args[i])) {
      sqlite3_bind_int64(st, at, *n);
    } else if (const auto* s = std::get_if<std::string>(&args[i])) {
      // The length is passed, so the text need not end at a zero byte; SQLITE_TRANSIENT makes
      // SQLite take its own copy.
      sqlite3_bind_text(st, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(st, at);
    }
  }
}

// The text fields and flags of R: the columns an export reads.
template <class R>
std::vector<const Field<R>*> ExportFields() {
  std::vector<const Field<R>*> out;
  for (const auto& f : Table<R>::Fields()) {
    if (std::holds_alternative<std::string R::*>(f.member) || std::holds_alternative<bool R::*>(f.member)) {
      // Keeps a pointer into the field table, which must therefore outlive the returned list.
      out.push_back(&f);
    }
  }
  return out;
}

// Streams the live rows of R meeting `c` in id order with the library's own
// calls (a million rows through the wrapper's column objects cost several
// times more), all inside one read transaction.
template <class R>
base::Status EachRecord(const Cond& c, const RowSink<R>& sink) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  // Declared after the handle, so the read transaction ends before the handle is given up.
  ReadSnapshot snapshot(**db);
  if (!snapshot.status().ok()) return snapshot.status();
  const auto fields = ExportFields<R>();
  std::string sql = "SELECT ";
  // The columns are selected in the order of `fields`; the row callback relies on this to pair
  // column i with fields[i].
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) sql += ",";
    sql += "\"" + std::string(fields[i]->column) + "\"";
  }
  sql += " FROM \"" + std::string(Table<R>::kName) + "\"" + WhereLive(c) + " ORDER BY id";
  // One record serves all rows, so a sink must copy whatever it wants to keep. Fields not selected
  // stay at their defaults.
  R rec;
  return EachRow(
      **db, sql, [&](sqlite3_stmt* st) { BindArgs(st, c.args); },
      [&](sqlite3_stmt* st) {
        for (size_t i = 0; i < fields.size(); ++i) {
          const int col = static_cast<int>(i);
          if (const auto* text = std::get_if<std::string R::*>(&fields[i]->member)) {
            // A NULL column gives a null pointer and is stored as empty text, which also clears
            // the previous row's value.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            (rec.**text).assign(p ? p : "", p ? static_cast<size_t>(sqlite3_column_bytes(st, col)) : 0);
          } else if (const auto* flag = std::get_if<bool R::*>(&fields[i]->member)) {
            rec.** flag = sqlite3_column_int64(st, col) != 0;
          }
        }
        return sink(rec);
      });
}

}  // namespace

base::Status EachInspector(const InspectorFilter& filter, const RowSink<Inspector>& sink, TextMatch match) {
  return EachRecord<Inspector>(FilterCond(InspectorExample(filter), match), sink);
}

base::Status EachMerchant(const Merchant& example, const RowSink<Merchant>& sink, TextMatch match) {
  return EachRecord<Merchant>(MerchantCond(example, match), sink);
}

// Cutting the time to its first 10 characters makes the last day inclusive: "2019-03-05
// 14:07:09+08:00" becomes "2019-03-05" and meets a `toDay` of "2019-03-05", while the whole text
// would sort after it. A `fromDay` later than `toDay` gives an empty list.
base::Result<std::vector<uint64_t>> HisIdsBetween(const std::string& fromDay, const std::string& toDay) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  try {
    // The stored time begins with the local date of the draw ("2019-03-05 14:07:09+08:00").
    SQLite::Statement st(**db,
                         "SELECT id FROM \"inspact_his\" WHERE deleted_at IS NULL AND "
                         "substr(inspact_time,1,10) BETWEEN ? AND ? ORDER BY inspact_time, id");
    st.bind(1, fromDay);
    st.bind(2, toDay);
    std::vector<uint64_t> ids;
    while (st.executeStep()) ids.push_back(static_cast<uint64_t>(st.getColumn(0).getInt64()));
    return ids;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

}  // namespace store
