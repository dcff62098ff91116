// The trigram indexes behind the registers' part search ("match=part"): an
// FTS5 table per searched column (`merchants_search_name`, ...,
// `inspactors_search_phone`) holding the texts of the register's live rows,
// kept in step by triggers on the register, so every writer (the store, a
// draw, the sqlite3 shell) keeps it right; an import and a clear, which write
// many rows, bring it in step themselves. The index only narrows the rows:
// the list's condition still tests every text with LIKE, so what is found is
// the same with or without it. Speed machinery: it buys part searches that do
// not read the whole register; the figures are in bench/README.md (Part
// search). Private to src/store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "store/internal/repo.h"

namespace store {

// Fragments shorter than this (in characters) have no trigram to look up.
inline constexpr size_t kMinIndexedChars = 3;

// Creates the index tables and their triggers that `db` lacks; an index made
// here is filled from the live rows at once (logged with its row count).
// Throws what the SQLite wrapper throws.
void CreateSearchIndexes(SQLite::Database& db);

// Empties every index and fills it again from the live rows of its register:
// for a file whose rows were written with the triggers off.
// Throws what the SQLite wrapper throws.
void RefillSearchIndexes(SQLite::Database& db);

// Turns off the triggers on `db`, a handle of one writer's own: its writes
// then leave the indexes as they are, and the writer brings them in step
// itself, in one statement for many rows (IndexWrittenRows, EmptyIndex). A
// statement that fires the triggers makes the index write its gathered
// changes out, so many small statements cost several times more than the
// rows themselves.
void TurnOffIndexTriggers(SQLite::Database& db);

// Inside the writer's transaction, after its writes to `table` with the
// triggers off: takes out of the index the rows `replaced` (live and in the
// index before, soft-deleted since, their texts unchanged) and puts in the
// live rows whose id is `firstNew` or more. Throws what the SQLite wrapper
// throws.
void IndexWrittenRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& replaced,
                      int64_t firstNew);

// Whether `column` of `table` is one the index holds.
bool IsSearchedColumn(std::string_view table, std::string_view column);

// Inside the writer's transaction with the triggers off: takes the rows
// `ids` out of the index, with the texts they have now (before they are
// changed or deleted). Throws what the SQLite wrapper throws.
void UnindexRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& ids);
// ... and puts the live rows `ids` in (after they were changed).
void IndexRows(SQLite::Database& db, std::string_view table, const std::vector<int64_t>& ids);

// Empties the index of `table` (after every row was soft-deleted with the
// triggers off). Throws what the SQLite wrapper throws.
void EmptyIndex(SQLite::Database& db, std::string_view table);

// Whether `name` is one of the index tables or the tables FTS5 keeps behind
// them, which are never copied row by row.
bool IsSearchIndexTable(std::string_view name);

// A condition narrowing the rows of `table` to those whose `column` holds
// the trigrams of `fragment`, for every (column, fragment) of `parts` that
// the index of `table` covers and that is long enough; an empty condition
// when none is.
struct TextPart {
  std::string_view column;
  std::string_view fragment;
};
Cond IndexedParts(std::string_view table, const std::vector<TextPart>& parts);

}  // namespace store
