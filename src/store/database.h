// Where the store keeps its file. The public face of the database handles:
// everything that speaks SQLite sits behind src/store (db.h is private to it).
#pragma once

#include <string>

namespace store {

inline constexpr const char* kDatabaseFile = "core.dll";

// Path of the database file: "core.dll" in the working directory unless a test
// points it elsewhere. Safe from any thread.
void SetDatabasePath(std::string path);
std::string DatabasePath();

// Closes the read handles kept for the next reader. At the program's end, once
// the service has stopped, this leaves no handle open on the file.
void CloseIdleHandles();

}  // namespace store
