// Backups of everything the program keeps: one .zip under "backup/" holding a
// consistent copy of the database file ("core.dll", taken with the store's
// online backup while the service runs) and every document of "doc/"
// ("doc/<name>.docx"), each read from its file while the zip is written.
// Restoring checks a package completely before anything changes and keeps
// the current state as a backup first. One backup or restore runs at a time
// in the process; safe from any thread.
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

// Bounds on what a restore writes while it unpacks a package, checked as it
// writes: an entry or the whole that would pass one is refused before the
// byte past it is written.
struct RestoreLimits {
  uint64_t databaseBytes = uint64_t{2} << 30;   // "core.dll"
  uint64_t documentBytes = uint64_t{32} << 20;  // each "doc/<name>.docx"
  uint64_t totalBytes = uint64_t{3} << 30;      // all entries together
  uint64_t entries = 100000;
};

// Restores the package held in `zipBytes`. First checks it: a readable zip
// whose entries are "core.dll" once, "doc/" and plain document names
// "doc/<name>.docx" (base::IsDocName) and nothing else, within `limits`,
// with a "core.dll" that passes the store's database check; the database's
// rows (only the known columns of the known tables) are copied into a fresh
// file of this release (store::RebuildDatabase). A refusal is an error of
// kind kInvalidInput whose text says why, and nothing has changed: every
// file written on the way is removed. Then writes a backup of the current
// state ("恢复前备份_<time>.zip", its name returned), puts the rebuilt
// database in place and moves the documents into "doc/" (a document of the
// same name is replaced).
base::Result<std::string> RestoreBackup(const std::string& zipBytes, const RestoreLimits& limits = {});

// The same for the listed backup `name` (a plain file name inside "backup/";
// any other name is refused with kInvalidInput before a file is touched),
// read from its file as it is unpacked.
base::Result<std::string> RestoreListedBackup(const std::string& name, const RestoreLimits& limits = {});

}  // namespace exporting
