// Backups of everything the program keeps: one .zip under "backup/" holding a
// consistent copy of the database file ("core.dll", taken with the store's
// online backup while the service runs) and every document of "doc/"
// ("doc/<name>"). Restoring checks a package completely before anything
// changes and keeps the current state as a backup first. One backup or
// restore runs at a time in the process; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace exporting {

struct BackupInfo {
  std::string Name;  // file name inside "backup/"
  int64_t Size = 0;  // bytes
};

// Writes "backup/<stem>_<time>.zip"; returns its file name. The store's
// error, or one of kind kIo when a file could not be read or written.
base::Result<std::string> TakeBackup(const std::string& stem = "备份");

// The .zip files of "backup/", newest name first (names sort by their time).
base::Result<std::vector<BackupInfo>> ListBackups();

// Restores the package held in `zipBytes`. First checks it: a readable zip
// with "core.dll" that passes the store's database check, and nothing but
// plain document names under "doc/" besides; a refusal is an error of kind
// kInvalidInput whose text says why, and nothing has changed. Then writes a
// backup of the current state ("恢复前备份_<time>.zip", its name returned),
// puts the database contents in place and writes the documents into "doc/"
// (a document of the same name is replaced); what start-up adds to a file
// of an older release (columns, indexes, settings) is added as at start-up.
base::Result<std::string> RestoreBackup(const std::string& zipBytes);

// Reads the listed backup `name` (a plain file name inside "backup/"; any
// other name is refused with kInvalidInput before a file is touched).
base::Result<std::string> ReadBackup(const std::string& name);

}  // namespace exporting
