#include "store/internal/live_ids.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include <sqlite3.h>

#include "store/internal/db.h"

namespace store {
namespace {

// What identifies one state of the database file. Under a shared lock no
// commit can happen, and every commit changes the counter in the header.
struct FileState {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t changeCounter = 0;
  uint32_t pages = 0;
  int64_t schema = 0;
  // Commits to a write-ahead log leave the counter alone: such a file's
  // lists are read anew every time.
  bool walMode = false;
  bool operator==(const FileState&) const = default;
};

struct Entry {
  std::mutex mu;  // one reader rebuilds the list; the others wait and share it
  bool valid = false;
  FileState state;
  std::shared_ptr<const IdList> ids;
};

// Enough for both registers with and without their filters of the moment.
constexpr size_t kMaxEntries = 64;

std::mutex g_mu;
std::unordered_map<std::string, std::shared_ptr<Entry>> g_entries;

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The absolute path SQLite resolved the file to ("" for a memory database).
const char* FullPath(SQLite::Database& db) {
  const char* path = sqlite3_db_filename(db.getHandle(), "main");
  return path ? path : "";
}

// The file's identity comes from the handle, which was checked against the
// database path when it was lent.
base::Result<FileState> ReadFileState(ReadDb& handle) {
  SQLite::Database& db = *handle;
  FileState s;
  s.dev = handle.dev();
  s.ino = handle.ino();
  try {
    // Reading the schema cookie takes the shared lock of the read transaction.
    s.schema = db.execAndGet("PRAGMA schema_version").getInt64();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return base::Err("no file behind the database handle");
  }
  unsigned char header[32] = {};
  const int rc = file->pMethods->xRead(file, header, sizeof header, 0);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
    return base::Err("cannot read the database header", base::ErrorKind::kIo);
  s.changeCounter = BigEndian32(header + 24);
  s.pages = BigEndian32(header + 28);
  s.walMode = header[18] == 2 || header[19] == 2;
  return s;
}

void AppendKeyPart(std::string& key, const SqlValue& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          key += 'n';
        } else if constexpr (std::is_same_v<T, int64_t>) {
          key += 'i';
          key += std::to_string(x);
        } else {
          key += 's';
          key += std::to_string(x.size());
          key += ':';
          key += x;
        }
      },
      v);
}

base::Result<std::shared_ptr<const IdList>> ReadIds(SQLite::Database& db, const std::string& table,
                                                    const Cond& c) {
  try {
    SQLite::Statement st(db, "SELECT id FROM \"" + table + "\"" + WhereLive(c) + " ORDER BY id");
    BindAll(st, c.args);
    auto ids = std::make_shared<IdList>();
    while (st.executeStep()) ids->push_back(st.getColumn(0).getInt64());
    return std::shared_ptr<const IdList>(std::move(ids));
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

}  // namespace

base::Result<std::shared_ptr<const IdList>> LiveIds(ReadDb& handle, const std::string& table, const Cond& c) {
  SQLite::Database& db = *handle;
  auto state = ReadFileState(handle);
  if (!state.ok()) return state.failure();

  std::string key = FullPath(db);
  key += '\0';
  key += table;
  key += '\0';
  key += c.sql;
  for (const auto& a : c.args) {
    key += '\0';
    AppendKeyPart(key, a);
  }

  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_entries.find(key);
    if (it == g_entries.end()) {
      if (g_entries.size() >= kMaxEntries) g_entries.clear();
      it = g_entries.emplace(key, std::make_shared<Entry>()).first;
    }
    entry = it->second;
  }

  std::lock_guard<std::mutex> lock(entry->mu);
  if (entry->valid && entry->state == *state) return entry->ids;
  auto ids = ReadIds(db, table, c);
  if (!ids.ok()) return ids.failure();
  // A long filtered list is not worth its memory; the unfiltered ones are
  // what every plain list page needs.
  const bool known = state->dev != 0 || state->ino != 0;
  if (known && !state->walMode && (c.args.empty() || (*ids)->size() <= kMaxKeptFilteredIds)) {
    entry->valid = true;
    entry->state = *state;
    entry->ids = *ids;
  } else {
    entry->valid = false;
    entry->ids.reset();
  }
  return *ids;
}

void ForgetLiveIds() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_entries.clear();
}

}  // namespace store
