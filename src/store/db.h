// Database handles on "core.dll". Each data operation opens its own handle and
// closes it when it returns; a handle is used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"

namespace store {

inline constexpr const char* kDatabaseFile = "core.dll";
inline constexpr const char* kConnectFailed = "failed to connect database";

// Path of the database file: "core.dll" in the working directory unless a test
// points it elsewhere.
void SetDatabasePath(std::string path);
std::string DatabasePath();

// Opens a handle with the connection settings: busy timeout 5000 ms, journal
// mode DELETE, locking mode NORMAL, synchronous NORMAL, no foreign keys.
// Error "failed to connect database: <cause>" when the file cannot be opened.
base::Result<std::unique_ptr<SQLite::Database>> OpenDb();

}  // namespace store
