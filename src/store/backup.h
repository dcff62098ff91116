// Copies of the database file while the service runs, their checking, and
// putting a checked copy in place of the live contents. Uses SQLite's online
// backup, so a copy is always one committed state of the file: a write
// transaction that runs meanwhile is in it whole or not at all. Safe from any
// thread.
#pragma once

#include <string>

#include "base/result.h"

namespace store {

// Writes a copy of the live database to the new file `dest` (a path that must
// not exist yet). Error kUnavailable when the live file cannot be opened; the
// store's error otherwise (a partly written `dest` is removed).
base::Status BackupDatabase(const std::string& dest);

// Whether `path` holds a database of this system that SQLite finds intact:
// error of kind kInvalidInput with a message for the user when it is no
// database ("不是有效的数据库文件"), fails "PRAGMA integrity_check"
// ("数据库文件已损坏: ...") or lacks one of the system's tables
// ("不是本系统的数据库: 缺少表..."). Never changes the file.
base::Status CheckDatabaseFile(const std::string& path);

// Replaces the whole contents of the live database with those of `src` in one
// write transaction of the live file: requests reading or writing the store
// wait for it and then see the restored state; a failure (or a crash) part
// way leaves the live contents as they were. REQUIRES: CheckDatabaseFile(src)
// passed.
base::Status RestoreDatabase(const std::string& src);

}  // namespace store
