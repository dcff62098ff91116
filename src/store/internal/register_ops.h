// The operations the inspector and merchant registers share: the paged list
// under the paging rule, adding, partial update of a live record, soft delete
// by identity and clearing. Each operation opens its own handle and closes it
// before it returns; safe from any thread. Private to src/store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/pager.h"
#include "base/result.h"
#include "base/strings.h"
#include "log/log.h"
#include "store/identity.h"
#include "store/internal/db.h"
#include "store/internal/ident_column.h"
#include "store/internal/live_ids.h"
#include "store/internal/paging.h"
#include "store/register.h"
#include "store/internal/repo.h"
#include "store/internal/search_index.h"

namespace store {

// The live rows whose identities are ids[from, to), in that (ascending) order.
template <class R>
base::Result<std::vector<R>> ReadByIds(SQLite::Database& db, const IdList& ids, uint64_t from, uint64_t to) {
  std::vector<R> out;
  for (uint64_t i = from; i < to; i += kIdChunk) {
    const uint64_t end = std::min<uint64_t>(to, i + kIdChunk);
    std::vector<uint64_t> chunk(ids.begin() + static_cast<std::ptrdiff_t>(i),
                                ids.begin() + static_cast<std::ptrdiff_t>(end));
    auto rows = Find<R>(db, IdIn(chunk));
    if (!rows.ok()) return rows.failure();
    for (R& r : *rows) out.push_back(std::move(r));
  }
  return out;
}

// The page asked for by `pagger` of the live rows meeting `c`, in ascending
// ID order, with the count of all of them; both from one state of the file.
// `countLog`, when not empty, is logged with the count appended. The page size
// limits the SQL only; nothing is reserved for it. `costlyCond`: `c` is not
// served by an index of the table (a part of a text), so the page is read by
// its identities, a bounded number per statement, instead of testing `c` on
// every row between its first and last one.
template <class R>
base::Result<Page<R>> ListPage(const Cond& c, const base::Pager& pager, const std::string& countLog = {},
                               bool costlyCond = false) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  std::shared_ptr<const IdList> live;
  return ReadPage<R>(
      **db, pager,
      [&]() -> base::Result<int64_t> {
        auto ids = LiveIds(*db, Table<R>::kName, c);
        if (!ids.ok()) return ids.failure();
        live = *ids;
        const auto total = static_cast<int64_t>(live->size());
        if (!countLog.empty()) logging::Info(countLog + std::to_string(total) + " ");
        return total;
      },
      [&](int64_t offset, int64_t size) -> base::Result<std::vector<R>> {
        const auto skip = static_cast<uint64_t>(offset);
        const uint64_t last = std::min<uint64_t>(live->size(), skip + static_cast<uint64_t>(size)) - 1;
        if (costlyCond) return ReadByIds<R>(**db, *live, skip, last + 1);
        // Under the snapshot the live rows meeting `c` between these two ids
        // are exactly the page.
        const Cond range{"id BETWEEN ? AND ?", {(*live)[skip], (*live)[last]}};
        return Find<R>(**db, And(c, range), "id", size, 0);
      });
}

// Inserts `rec` as a new live record. The identity is always the database's:
// one taken from the sender could be any number, and the largest possible
// one would leave the table unable to give another. Error when the row was
// not written.
template <class R>
base::Status AddRecord(R rec) {
  rec.ID = 0;
  rec.DeletedAt.reset();
  NormalizeTexts(rec);
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    if (auto st = InsertInTx(d, rec); !st.ok()) return st;
    try {
      FillIdents(d);
    } catch (const std::exception& e) {
      return SqlError(e);
    }
    return base::Status::Ok();
  });
}

// The columns of the text fields named in `fields` by their JSON member names
// (matched without regard to case, as a record is read); nullopt when one
// names no text field of R.
template <class R>
std::optional<std::vector<std::string_view>> TextColumns(const std::vector<std::string>& fields) {
  std::vector<std::string_view> cols;
  for (const std::string& name : fields) {
    const Field<R>* hit = nullptr;
    for (const auto& f : Table<R>::Fields()) {
      if (std::holds_alternative<std::string R::*>(f.member) && base::EqualFold(f.json, name)) hit = &f;
    }
    if (hit == nullptr) return std::nullopt;
    cols.push_back(hit->column);
  }
  return cols;
}

// Runs after the partial update, inside its transaction, with the stored
// record as it was before the update.
template <class R>
using AfterUpdate = std::function<base::Status(SQLite::Database&, const R& stored, const R& changes)>;

// Partial update of the live record whose ID is `changes.ID`: non-empty
// texts and non-zero numbers replace the stored values, the text fields named
// in `clear` (JSON member names) that `changes` leaves empty become empty, and
// updated_at becomes now. Nothing changes on an error: kNotFound
// (kNoSuchRecord) for a missing or deleted record, kInvalidInput
// (kNoSuchRecord) for a name in `clear` that is no text field of R, the
// store's error for a failed statement.
template <class R>
base::Status UpdateRecord(R changes, const AfterUpdate<R>& after = nullptr,
                          const std::vector<std::string>& clear = {}) {
  NormalizeTexts(changes);
  const auto cleared = TextColumns<R>(clear);
  if (!cleared) return base::Err(kNoSuchRecord, base::ErrorKind::kInvalidInput);
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  if (changes.ID == 0) return base::Err(kNoSuchRecord, base::ErrorKind::kNotFound);
  bool found = false;
  // The lookup runs inside the write transaction, so the record cannot be
  // deleted between finding it and changing it.
  auto st = WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    auto stored = First<R>(d, Eq("id", static_cast<int64_t>(changes.ID)));
    if (!stored.ok()) return stored.failure();
    if (stored->ID == 0) return base::Status::Ok();
    found = true;
    if (auto u = UpdateNonZeroInTx(d, stored->ID, changes, *cleared); !u.ok()) return u;
    try {
      ForgetIdent(d, Table<R>::kName, stored->ID);
      FillIdents(d);
    } catch (const std::exception& e) {
      return SqlError(e);
    }
    return after ? after(d, *stored, changes) : base::Status::Ok();
  });
  if (!st.ok()) return st;
  if (!found) return base::Err(kNoSuchRecord, base::ErrorKind::kNotFound);
  return base::Status::Ok();
}

// Soft-deletes the live rows whose ID is in `ids`, all in one transaction,
// a bounded number of identities per statement. An empty list deletes nothing.
template <class R>
base::Status DeleteByIds(const std::vector<uint64_t>& ids) {
  std::vector<uint64_t> wanted;
  for (uint64_t id : ids) {
    if (id != 0) wanted.push_back(id);  // 0 is no identity
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  if (wanted.empty()) return base::Status::Ok();
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    for (size_t i = 0; i < wanted.size(); i += kIdChunk) {
      const size_t end = std::min(wanted.size(), i + kIdChunk);
      std::vector<uint64_t> chunk(wanted.begin() + static_cast<std::ptrdiff_t>(i),
                                  wanted.begin() + static_cast<std::ptrdiff_t>(end));
      if (auto n = SoftDeleteInTx<R>(d, IdIn(chunk)); !n.ok()) return n.failure();
    }
    return base::Status::Ok();
  });
}

// Soft-deletes every live row of the register and empties its search index
// at once, instead of its triggers taking the rows out one by one.
template <class R>
base::Status ClearAll() {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  TurnOffIndexTriggers(**db);
  return WithTransaction(**db, [](SQLite::Database& d) -> base::Status {
    auto n = SoftDeleteInTx<R>(d, Cond{});
    if (!n.ok()) return n.failure();
    try {
      EmptyIndex(d, Table<R>::kName);
    } catch (const std::exception& e) {
      return SqlError(e);
    }
    return base::Status::Ok();
  });
}

}  // namespace store
