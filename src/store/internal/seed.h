// What start-up makes in every database file: the tables, columns and
// indexes, the draw settings and the administrator account. Private to
// src/store (PrepareDatabase, and the rebuilding of a restored package,
// call them).
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"

namespace store {

// Creates on `db` the missing tables, columns and indexes. The store's error
// when a statement fails.
base::Status CreateSchemaOn(SQLite::Database& db);

// CreateSchemaOn, then seeds as below and wraps stored MD5 digests.
base::Status PrepareOn(SQLite::Database& db);

// Seeds GROUP_COUNT 3, INSPACTOR_COUNT 3, MAERCHENT_COUNT 4, RULE_VALIDITY 0
// and RULE_REST_DAYS 0 where missing.
base::Status initCfg(SQLite::Database& db);

// Seeds "admin" with the digest of the initial password (the environment
// variable LOTVANE_INITIAL_PASSWORD, else 840517) when no live admin exists.
base::Status initUser(SQLite::Database& db);

// Replaces every MD5 digest in `users.pwd` (left by an older release, or by
// a restored package of one) by its wrapped form (pwd_digest.h), so that the
// file, and every backup of it, holds no MD5 of a password.
base::Status WrapMd5Digests(SQLite::Database& db);

}  // namespace store
