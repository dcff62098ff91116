// For tests: a database file of its own in a fresh temporary directory, with
// the schema prepared; the store points at it while the object lives.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/internal/db.h"
#include "store/schema.h"

namespace store::testing {

class TempDatabase {
 public:
  TempDatabase() {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("lotvane_db_" + std::to_string(getpid()) + "_" + std::to_string(n++));
    std::filesystem::create_directories(dir_);
    SetDatabasePath((dir_ / kDatabaseFile).string());
    status_ = PrepareDatabase();
  }
  ~TempDatabase() {
    SetDatabasePath(kDatabaseFile);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  // What preparing the schema gave.
  const base::Status& status() const { return status_; }

 private:
  std::filesystem::path dir_;
  base::Status status_;
};

}  // namespace store::testing
