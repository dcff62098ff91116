// Where the written files go: workbooks under "export/" and backups under
// "backup/" in the working directory, each under a name with the date and
// time that never replaces an existing file. Safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace exporting {

inline constexpr const char* kExportDir = "export";
inline constexpr const char* kBackupDir = "backup";

// "<stem>_20261215_185149.<ext>"; while that name is taken "..._2", "..._3", ...
// `when` is the local time as "yyyyMMdd_HHmmss".
std::string DatedName(const std::string& stem, const std::string& when, const std::string& ext, int attempt);
// The local time now as "yyyyMMdd_HHmmss".
std::string NowStamp();

// A path inside `dir` for a file written before it gets its name: ASCII only,
// unique in this process, starting with "." so that no listing shows it.
std::string WorkPath(const std::string& dir, const std::string& ext);

// Gives the finished file `workPath` its dated name in `dir`: the name is
// taken without ever replacing a file (the taking is one step of the file
// system), then the work file moved onto it. Returns the file name (without
// the directory). The work file is removed on failure.
base::Result<std::string> Publish(const std::string& workPath, const std::string& dir,
                                  const std::string& stem, const std::string& ext);

// `dir`/`name` when `name` is a plain file name of that directory
// (base::IsPlainFileName, no "..", ending in `ext`) that exists; nullopt
// otherwise. Names from requests go through here before any file is touched.
std::optional<std::string> ExistingFile(const std::string& dir, const std::string& name,
                                        const std::string& ext);

// Writes `bytes` as a new file of `dir` (made when missing) under the dated
// name of `stem` and `ext`, never replacing a file; returns the name. Error of
// kind kIo when it cannot be written (nothing is left behind then).
base::Result<std::string> KeepBytes(const std::string& dir, const std::string& stem, const std::string& ext,
                                    std::string_view bytes);

// Makes `dir` when it is missing. Error of kind kIo when it cannot.
base::Status EnsureDir(const std::string& dir);

}  // namespace exporting
