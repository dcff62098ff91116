#include "store/internal/search_index.h"

#include <algorithm>
#include <chrono>

#include <sqlite3.h>

#include "log/log.h"
#include "store/internal/db.h"

namespace store {
namespace {

constexpr size_t kMaxTrigrams = 16;

// A register's searched columns; each has an index table of its own,
// "<table>_search_<column>", with no positions kept (detail=none): the
// trigrams of a fragment are looked up one by one and the LIKE test does the
// rest, and the index is a fraction of the size and the writing of one that
// keeps where each trigram stands.
struct SearchIndex {
  const char* table;
  std::vector<std::string> columns;  // the columns of the register's text filters
};

const std::vector<SearchIndex>& Indexes() {
  static const std::vector<SearchIndex> all = {
      {"merchants", {"name", "number", "legal_person", "phone"}},
      {"inspactors", {"name", "phone"}},
  };
  return all;
}

const SearchIndex* IndexOf(std::string_view table) {
  for (const SearchIndex& s : Indexes()) {
    if (table == s.table) return &s;
  }
  return nullptr;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string Prefix(const SearchIndex& s) { return std::string(s.table) + "_search"; }
std::string IndexTable(const SearchIndex& s, const std::string& column) { return Prefix(s) + "_" + column; }

std::vector<std::string> TriggerNames(const SearchIndex& s) {
  const std::string p = Prefix(s);
  return {p + "_insert", p + "_update", p + "_delete"};
}

// The statements that put row `row`.id's texts into the index tables
// (`remove`: take them out), each limited by `where`.
std::string Statements(const SearchIndex& s, const std::string& row, bool remove, const std::string& where) {
  std::string out;
  for (const auto& c : s.columns) {
    const std::string idx = Quoted(IndexTable(s, c));
    out += remove ? "INSERT INTO " + idx + "(" + idx + ",rowid," + Quoted(c) + ") SELECT 'delete',"
                  : "INSERT INTO " + idx + "(rowid," + Quoted(c) + ") SELECT ";
    out += row + ".id," + row + "." + Quoted(c) + where + "; ";
  }
  return out;
}

// The index holds the live rows only: a row enters when it is inserted live,
// leaves when it is soft-deleted, and an edit of a searched text takes out
// the old texts and puts in the new ones. A contentless index removes a row
// only when given the very texts it was filled with, which the triggers have
// in old.*.
void CreateIndexAndTriggers(SQLite::Database& db, const SearchIndex& s) {
  std::string cols;
  for (const auto& c : s.columns) {
    db.exec("CREATE VIRTUAL TABLE " + Quoted(IndexTable(s, c)) + " USING fts5(" + Quoted(c) +
            ", content='', columnsize=0, detail=none, tokenize='trigram')");
    cols += "," + Quoted(c);
  }
  const std::string table = Quoted(s.table);
  const auto names = TriggerNames(s);
  db.exec("CREATE TRIGGER " + Quoted(names[0]) + " AFTER INSERT ON " + table + " BEGIN " +
          Statements(s, "new", false, " WHERE new.deleted_at IS NULL") + "END");
  db.exec("CREATE TRIGGER " + Quoted(names[1]) + " AFTER UPDATE OF id,deleted_at" + cols + " ON " + table +
          " BEGIN " + Statements(s, "old", true, " WHERE old.deleted_at IS NULL") +
          Statements(s, "new", false, " WHERE new.deleted_at IS NULL") + "END");
  db.exec("CREATE TRIGGER " + Quoted(names[2]) + " AFTER DELETE ON " + table + " BEGIN " +
          Statements(s, "old", true, " WHERE old.deleted_at IS NULL") + "END");
}

// Puts the live rows of `where` in; returns their number. `where` takes one
// parameter, `arg` (a number) or `text`.
int64_t Fill(SQLite::Database& db, const SearchIndex& s, const std::string& where, int64_t arg,
             const std::string* text = nullptr) {
  int64_t rows = 0;
  for (const auto& c : s.columns) {
    const std::string idx = Quoted(IndexTable(s, c));
    SQLite::Statement in(db, "INSERT INTO " + idx + "(rowid," + Quoted(c) + ") SELECT id," + Quoted(c) +
                                 " FROM " + Quoted(s.table) + " WHERE deleted_at IS NULL" + where);
    if (text != nullptr)
      in.bind(1, *text);
    else if (!where.empty())
      in.bind(1, arg);
    rows = in.exec();
  }
  return rows;
}

// The ids as a JSON array, for json_each.
std::string IdArray(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (int64_t id : ids) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  out += ']';
  return out;
}

// The distinct runs of three characters of `text`, at most kMaxTrigrams of
// them (spread over it): any of them narrows the rows, and a few suffice.
std::vector<std::string> Trigrams(std::string_view text) {
  std::vector<size_t> starts;  // of each character
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  std::vector<std::string> out;
  if (starts.size() < kMinIndexedChars) return out;
  starts.push_back(text.size());
  const size_t count = starts.size() - kMinIndexedChars;  // trigrams in the text
  const size_t step = (count + kMaxTrigrams - 1) / kMaxTrigrams;
  for (size_t k = 0; k < count; k += step) {
    std::string t(text.substr(starts[k], starts[k + kMinIndexedChars] - starts[k]));
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

// `text` as an FTS5 string: in double quotes, its own doubled.
std::string FtsString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace

void CreateSearchIndexes(SQLite::Database& db) {
  for (const SearchIndex& s : Indexes()) {
    bool whole = true;
    for (const auto& c : s.columns) whole = whole && HasSchemaEntry(db, "table", IndexTable(s, c));
    for (const auto& t : TriggerNames(s)) whole = whole && HasSchemaEntry(db, "trigger", t);
    if (whole) continue;
    // Made in one transaction: a file never holds an index without its
    // triggers or rows.
    const auto start = std::chrono::steady_clock::now();
    SQLite::Transaction tx(db);
    for (const auto& t : TriggerNames(s)) db.exec("DROP TRIGGER IF EXISTS " + Quoted(t));
    for (const auto& c : s.columns) db.exec("DROP TABLE IF EXISTS " + Quoted(IndexTable(s, c)));
    CreateIndexAndTriggers(db, s);
    const int64_t rows = Fill(db, s, "", 0);
    tx.commit();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (rows > 0) logging::Infof("search index {} built for {} rows in {} ms", Prefix(s), rows, ms);
  }
}

bool IsSearchedColumn(std::string_view table, std::string_view column) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr) return false;
  for (const auto& c : s->columns) {
    if (c == column) return true;
  }
  return false;
}

void RefillSearchIndexes(SQLite::Database& db) {
  for (const SearchIndex& s : Indexes()) {
    EmptyIndex(db, s.table);
    Fill(db, s, "", 0);
  }
}

void TurnOffIndexTriggers(SQLite::Database& db) {
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

void IndexWrittenRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& replaced,
                      int64_t firstNew) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr) return;
  UnindexRows(db, table, replaced);
  Fill(db, *s, " AND id >= ?", firstNew);
}

void IndexRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& ids) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr || ids.empty()) return;
  const std::string list = IdArray(ids);
  Fill(db, *s, " AND id IN (SELECT value FROM json_each(?))", 0, &list);
}

void UnindexRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& replaced) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr) return;
  if (!replaced.empty()) {
    // All the ids in one statement per column, as a JSON array.
    const std::string ids = IdArray(replaced);
    for (const auto& c : s->columns) {
      const std::string idx = Quoted(IndexTable(*s, c));
      SQLite::Statement out(db, "INSERT INTO " + idx + "(" + idx + ",rowid," + Quoted(c) +
                                    ") SELECT 'delete',t.id,t." + Quoted(c) +
                                    " FROM json_each(?) AS j CROSS JOIN " + Quoted(s->table) +
                                    " AS t ON t.id = j.value");
      out.bind(1, ids);
      out.exec();
    }
  }
}

void EmptyIndex(SQLite::Database& db, std::string_view table) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr) return;
  for (const auto& c : s->columns) {
    const std::string idx = Quoted(IndexTable(*s, c));
    db.exec("INSERT INTO " + idx + "(" + idx + ") VALUES ('delete-all')");
  }
}

bool IsSearchIndexTable(std::string_view name) {
  for (const SearchIndex& s : Indexes()) {
    const std::string prefix = Prefix(s) + "_";
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

Cond IndexedParts(std::string_view table, const std::vector<TextPart>& parts) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr) return {};
  Cond c;
  for (const TextPart& p : parts) {
    if (std::find(s->columns.begin(), s->columns.end(), p.column) == s->columns.end()) continue;
    const std::vector<std::string> trigrams = Trigrams(p.fragment);
    if (trigrams.empty()) continue;
    std::string query;
    for (const auto& t : trigrams) query += (query.empty() ? "" : " AND ") + FtsString(t);
    const std::string idx = Quoted(IndexTable(*s, std::string(p.column)));
    c = And(std::move(c), Cond{"id IN (SELECT rowid FROM " + idx + " WHERE " + idx + " MATCH ?)", {query}});
  }
  return c;
}

}  // namespace store
