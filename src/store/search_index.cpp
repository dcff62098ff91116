/*
 * Keeps trigram full-text indexes (SQLite FTS5) beside two registers and turns text filters into
 * id subqueries on them. Table names, column order and trigger names all come from the list in
 * Indexes(). CreateSearchIndexes builds what is incomplete, and from then on triggers carry
 * register writes into the index. A connection that has turned its triggers off must bring the
 * index up itself, through IndexWrittenRows, EmptyIndex or RefillSearchIndexes. The index's rowid
 * is the register row's id, which IndexedParts relies on.
 */
#include "store/search_index.h"

#include <algorithm>
#include <chrono>

#include <sqlite3.h>

#include "log/log.h"

namespace store {
namespace {

struct SearchIndex {
  const char* table;
  const char* index;
  std::vector<std::string> columns;  // the columns of the register's text filters
};

// Built on the first call and kept, so the pointers IndexOf hands out stay valid.
const std::vector<SearchIndex>& Indexes() {
  static const std::vector<SearchIndex> all = {
      {"merchants", "merchants_search", {"name", "number", "legal_person", "phone"}},
      {"inspactors", "inspactors_search", {"name", "phone"}},
  };
  return all;
}

const SearchIndex* IndexOf(std::string_view table) {
  for (const SearchIndex& s : Indexes()) {
    if (table == s.table) return &s;
  }
  return nullptr;
}

// `prefix` before each column, joined by ",".
std::string Columns(const SearchIndex& s, const std::string& prefix) {
  std::string out;
  for (const auto& c : s.columns) {
    if (!out.empty()) out += ',';
    out += prefix + "\"" + c + "\"";
  }
  return out;
}

bool Exists(SQLite::Database& db, const std::string& type, const std::string& name) {
  SQLite::Statement st(db, "SELECT count(*) FROM sqlite_master WHERE type=? AND name=?");
  st.bind(1, type);
  st.bind(2, name);
  st.executeStep();
  return st.getColumn(0).getInt() > 0;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The order counts: CreateIndexAndTriggers takes [0] as insert, [1] as update and [2] as delete.
std::vector<std::string> TriggerNames(const SearchIndex& s) {
  const std::string i = s.index;
  return {i + "_insert", i + "_update", i + "_delete"};
}

// The index holds the live rows only: a row enters when it is inserted live,
// leaves when it is soft-deleted, and an edit of a searched text takes out
// the old texts and puts in the new ones. A contentless index removes a row
// only when given the very texts it was filled with, which the triggers have
// in old.*.
void CreateIndexAndTriggers(SQLite::Database& db, const SearchIndex& s) {
  const std::string idx = Quoted(s.index);
  const std::string table = Quoted(s.table);
  const std::string cols = Columns(s, "");
  const auto names = TriggerNames(s);
  db.exec("CREATE VIRTUAL TABLE " + idx + " USING fts5(" + cols +
          ", content='', columnsize=0, tokenize='trigram')");
  const std::string add = "INSERT INTO " + idx + "(rowid," + cols + ") ";
  // FTS5 takes a command in the column named like the table itself; the triggers pass 'delete'
  // there, then the rowid and the old texts.
  const std::string remove = "INSERT INTO " + idx + "(" + idx + ",rowid," + cols + ") ";
  db.exec("CREATE TRIGGER " + Quoted(names[0]) + " AFTER INSERT ON " + table +
          " WHEN new.deleted_at IS NULL BEGIN " + add + "VALUES (new.id," + Columns(s, "new.") + "); END");
  // The two halves have their own conditions: live to soft-deleted only removes, the way back only
  // adds, live to live does both, and a row deleted before and after does neither. Removal comes
  // first because both halves may use the same rowid.
  db.exec("CREATE TRIGGER " + Quoted(names[1]) + " AFTER UPDATE OF id,deleted_at," + cols + " ON " + table +
          " BEGIN " + remove + "SELECT 'delete',old.id," + Columns(s, "old.") +
          " WHERE old.deleted_at IS NULL; " + add + "SELECT new.id," + Columns(s, "new.") +
          " WHERE new.deleted_at IS NULL; END");
  db.exec("CREATE TRIGGER " + Quoted(names[2]) + " AFTER DELETE ON " + table +
          " WHEN old.deleted_at IS NULL BEGIN " + remove + "VALUES ('delete',old.id," + Columns(s, "old.") +
          "); END");
}

// Returns the number of rows put in.
int64_t Fill(SQLite::Database& db, const SearchIndex& s) {
  const std::string cols = Columns(s, "");
  return db.exec("INSERT INTO " + Quoted(s.index) + "(rowid," + cols + ") SELECT id," + cols + " FROM " +
                 Quoted(s.table) + " WHERE deleted_at IS NULL");
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): the three bytes e5 af 86
// count as 1.
size_t Characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// `text` as an FTS5 string: in double quotes, its own doubled.
std::string FtsString(std::string_view text) {
  // The text a"b becomes "a""b", so FTS5 operators inside it are searched for as plain text.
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
    // One missing trigger is enough to rebuild: writes made without it may not have reached the
    // index.
    bool whole = Exists(db, "table", s.index);
    for (const auto& t : TriggerNames(s)) whole = whole && Exists(db, "trigger", t);
    if (whole) continue;
    // Made in one transaction: a file never holds an index without its
    // triggers or rows.
    const auto start = std::chrono::steady_clock::now();
    SQLite::Transaction tx(db);
    // The triggers hang on the register, so dropping the index table alone would leave them
    // behind.
    for (const auto& t : TriggerNames(s)) db.exec("DROP TRIGGER IF EXISTS " + Quoted(t));
    db.exec("DROP TABLE IF EXISTS " + Quoted(s.index));
    CreateIndexAndTriggers(db, s);
    const int64_t rows = Fill(db, s);
    tx.commit();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (rows > 0) logging::Infof("search index {} built for {} rows in {} ms", s.index, rows, ms);
  }
}

void RefillSearchIndexes(SQLite::Database& db) {
  for (const SearchIndex& s : Indexes()) {
    const std::string idx = Quoted(s.index);
    db.exec("INSERT INTO " + idx + "(" + idx + ") VALUES ('delete-all')");
    Fill(db, s);
  }
}

// Acts on this connection alone, and on all its triggers, not only those made here.
void TurnOffIndexTriggers(SQLite::Database& db) {
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

// The replaced rows must still stand in the register with the texts they were indexed with, since
// the removal reads them from there; an id no longer in the table is passed over. Live rows from
// firstNew on are added, so none of them may be indexed yet.
void IndexWrittenRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& replaced,
                      int64_t firstNew) {
  const SearchIndex* s = IndexOf(table);
  if (s == nullptr) return;
  const std::string idx = Quoted(s->index);
  const std::string cols = Columns(*s, "");
  if (!replaced.empty()) {
    // All the ids in one statement, as a JSON array.
    std::string ids = "[";
    for (int64_t id : replaced) {
      if (ids.size() > 1) ids += ',';
      ids += std::to_string(id);
    }
    ids += ']';
    // CROSS JOIN makes SQLite walk the id list and look up each row by id. Ids 4 and 9 are bound
    // as the one text [4,9].
    SQLite::Statement out(db, "INSERT INTO " + idx + "(" + idx + ",rowid," + cols +
                                  ") SELECT 'delete',t.id," + Columns(*s, "t.") +
                                  " FROM json_each(?) AS j CROSS JOIN " + Quoted(s->table) +
                                  " AS t ON t.id = j.value");
    out.bind(1, ids);
    out.exec();
  }
  SQLite::Statement in(db, "INSERT INTO " + idx + "(rowid," + cols + ") SELECT id," + cols + " FROM " +
                               Quoted(s->table) + " WHERE id >= ? AND deleted_at IS NULL");
  in.bind(1, firstNew);
  in.exec();
}

void EmptyIndex(SQLite::Database& db, std::string_view table) {
  if (const SearchIndex* s = IndexOf(table)) {
    db.exec("INSERT INTO " + Quoted(s->index) + "(" + Quoted(s->index) + ") VALUES ('delete-all')");
  }
}

bool IsSearchIndexTable(std::string_view name) {
  for (const SearchIndex& s : Indexes()) {
    const std::string_view index = s.index;
    // Also covers the tables FTS5 keeps for an index: merchants_search_data matches,
    // merchants_searches does not, as 'e' is not '_'.
    if (name.substr(0, index.size()) == index && (name.size() == index.size() || name[index.size()] == '_')) {
      return true;
    }
  }
  return false;
}

// Parts that are too short or on a column outside the index are dropped, so the condition alone
// may let through more rows than the filter asks for. It is empty when no part is left. Name abc
// with phone 138 gives name : "abc" AND phone : "138".
Cond IndexedParts(std::string_view table, const std::vector<TextPart>& parts) {
  const SearchIndex* it = IndexOf(table);
  if (it == nullptr) return {};
  std::string query;
  for (const TextPart& p : parts) {
    if (Characters(p.fragment) < kMinIndexedChars) continue;
    if (std::find(it->columns.begin(), it->columns.end(), p.column) == it->columns.end()) continue;
    if (!query.empty()) query += " AND ";
    query += std::string(p.column) + " : " + FtsString(p.fragment);
  }
  if (query.empty()) return {};
  const std::string idx = Quoted(it->index);
  return Cond{"id IN (SELECT rowid FROM " + idx + " WHERE " + idx + " MATCH ?)", {query}};
}

}  // namespace store
