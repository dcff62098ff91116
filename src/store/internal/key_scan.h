// The keys (name and number) of a register's live rows, read for the merge of
// an import. The read may run on a thread of its own through a second handle
// on the same file, while the merge's handle already stores records.
// Speed machinery: it buys a merge that does not wait for the keys before
// storing, and no query per record; the figures are in bench/README.md
// (Import). Private to src/store (import_merge.cpp).
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "store/internal/key_table.h"

namespace store {

// Hash of a (name, number) key; equal hashes are confirmed by the row itself.
uint64_t KeyHash(std::string_view name, std::string_view number);

// Reads the key hash and id of every live row of `table` through `db` into
// `keys`. Error with SQLite's message.
base::Status ReadLiveKeys(SQLite::Database& db, const std::string& table, KeyTable& keys);

class KeyScan {
 public:
  ~KeyScan();  // stops the read and waits for its thread

  // Begins reading the live keys of `table` of the file that `writer` has
  // open, on a second handle and a thread of its own. The read transaction
  // begins here: `writer` must hold the file's write lock (BEGIN IMMEDIATE)
  // and not have written yet, so that the read sees the rows as they were
  // when the write transaction began (no one else can commit meanwhile).
  // nullptr when the file has no name (a temporary database); error when the
  // second handle cannot read.
  static base::Result<std::unique_ptr<KeyScan>> Start(SQLite::Database& writer, const std::string& table);

  // True once the read has ended, well or not; does not wait.
  bool Ready() const { return done_.load(std::memory_order_acquire); }
  // Waits for the end of the read. The keys (moved out), or the read's error.
  base::Result<KeyTable> Take();

 private:
  KeyScan() = default;
  std::unique_ptr<SQLite::Database> db_;
  std::string table_;
  KeyTable keys_;
  base::Status status_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace store
