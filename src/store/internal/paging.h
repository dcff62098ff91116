// Reading one page of a list, the same way for the registers and the
// history: the paging block from what was asked, then the count of all
// matches and the page's rows, both under one read snapshot so that they
// agree. Private to src/store.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/pager.h"
#include "base/result.h"
#include "store/internal/db.h"
#include "store/page.h"

namespace store {

// `count` gives the number of all matches; `rows(offset, size)` the page,
// called only when the page starts before the end of the matches. The page
// size used is the asked one or the default, the page at least 1.
template <class R>
base::Result<Page<R>> ReadPage(
    SQLite::Database& db, const base::Pager& asked, const std::function<base::Result<int64_t>()>& count,
    const std::function<base::Result<std::vector<R>>(int64_t offset, int64_t size)>& rows) {
  Page<R> page;
  page.Pager.PageSize = asked.EffectivePageSize();
  page.Pager.CurrentPage = asked.EffectivePage();
  ReadSnapshot snapshot(db);
  if (!snapshot.status().ok()) return snapshot.status().failure();
  auto total = count();
  if (!total.ok()) return total.failure();
  page.Pager.Total = *total;
  const int64_t offset = asked.Offset();
  if (offset >= page.Pager.Total) return page;
  auto found = rows(offset, page.Pager.PageSize);
  if (!found.ok()) return found.failure();
  page.Rows = std::move(*found);
  return page;
}

}  // namespace store
