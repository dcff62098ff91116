// The rows every database starts with: the draw settings and the
// administrator account. Private to src/store (PrepareDatabase calls them).
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"

namespace store {

// Seeds GROUP_COUNT 3, INSPACTOR_COUNT 3, MAERCHENT_COUNT 4, RULE_VALIDITY 0
// and RULE_REST_DAYS 0 where missing.
base::Status initCfg(SQLite::Database& db);

// Seeds "admin" with the digest of the initial password (the environment
// variable LOTVANE_INITIAL_PASSWORD, else 840517) when no live admin exists.
base::Status initUser(SQLite::Database& db);

}  // namespace store
