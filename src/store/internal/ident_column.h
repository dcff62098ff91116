// The column ident of both registers (store/identity.h): made with its index
// when missing, and filled for the rows that have none (rows of an older
// file, of a restored package, or written by add and edit).
#pragma once

#include <cstdint>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

namespace store {

// Adds the column and its index to inspactors and merchants when missing.
// Throws as SQLiteCpp.
void CreateIdentColumns(SQLite::Database& db);

// Computes ident for every row of both registers whose ident is NULL.
// Throws as SQLiteCpp.
void FillIdents(SQLite::Database& db);

// Makes the ident of row `id` of `table` be computed again by FillIdents.
// Throws as SQLiteCpp.
void ForgetIdent(SQLite::Database& db, const char* table, uint64_t id);

// An SQL expression, true when the row `alias` of `table` is gone: deleted,
// and no live row of the register has its identity (a row an import of an
// earlier release replaced is not gone: its entity is still registered).
std::string GoneExpr(const char* alias, const char* table);

}  // namespace store
