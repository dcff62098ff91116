// Copies of the database file while the service runs, their checking, the
// rebuilding of a package's database as a file of this release, and putting
// a rebuilt file in place of the live contents. Uses SQLite's online backup,
// so a copy is always one committed state of the file: a write transaction
// that runs meanwhile is in it whole or not at all. Safe from any thread.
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
// ("数据库文件已损坏: ...") or lacks one of the system's tables, or has a
// view or a virtual table under such a name ("不是本系统的数据库: 缺少表...").
// The file is opened read only and its schema untrusted: no function it
// names runs, no view or trigger at all. Never changes the file.
base::Status CheckDatabaseFile(const std::string& path);

// Builds in the new file `dest` a database of this release from the rows of
// the package database `src` (a file of this program's own, that nothing
// else writes): `dest` gets the tables and indexes start-up makes, the
// columns of those tables that `src` has are copied row by row, then what
// start-up seeds and wraps is done (seed.h). Nothing else of `src` is taken
// or run: not its triggers, views, indexes, other tables or columns, nor the
// counters of its key sequences. `src` is opened as CheckDatabaseFile opens
// it. Error of kind kInvalidInput with a message for the user when `src`
// fails CheckDatabaseFile or its rows do not fit this release's tables
// ("数据不能读入本系统的表: ..."); the store's error (kIo, ...) when `dest`
// cannot be written. On error `dest` is removed.
base::Status RebuildDatabase(const std::string& src, const std::string& dest);

// Replaces the whole contents of the live database with those of `src` in one
// write transaction of the live file: requests reading or writing the store
// wait for it and then see the restored state; a failure (or a crash) part
// way leaves the live contents as they were. REQUIRES: `src` was written by
// RebuildDatabase.
base::Status RestoreDatabase(const std::string& src);

}  // namespace store
