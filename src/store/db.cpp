#include "store/db.h"

#include <mutex>

namespace store {
namespace {

std::mutex g_pathMu;
std::string g_path = kDatabaseFile;

}  // namespace

void SetDatabasePath(std::string path) {
  std::lock_guard<std::mutex> lock(g_pathMu);
  g_path = std::move(path);
}

std::string DatabasePath() {
  std::lock_guard<std::mutex> lock(g_pathMu);
  return g_path;
}

base::Result<std::unique_ptr<SQLite::Database>> OpenDb() {
  try {
    auto db = std::make_unique<SQLite::Database>(DatabasePath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                                     SQLite::OPEN_FULLMUTEX);
    db->setBusyTimeout(5000);
    db->exec("PRAGMA journal_mode=DELETE");
    db->exec("PRAGMA locking_mode=NORMAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA foreign_keys=OFF");
    return db;
  } catch (const std::exception& e) {
    return base::Err(std::string(kConnectFailed) + ": " + e.what());
  }
}

}  // namespace store
