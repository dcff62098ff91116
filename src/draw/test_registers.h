// Test support for the draw and the history: fills the registers in one
// transaction and reads back what the draw stored. Header-only; tests only.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store/internal/db.h"
#include "store/internal/repo.h"
#include "store/settings.h"

namespace draw_testing {

struct MemberSpec {
  int count = 0;
  bool leader = false;
  bool deleted = false;
  bool unnamed = false;
};

// Inserts inspectors as described, in order; returns their ids.
inline std::vector<uint64_t> AddInspectors(const MemberSpec& s) {
  std::vector<uint64_t> ids;
  auto db = store::OpenDb();
  EXPECT_TRUE(db.ok());
  auto st = store::WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    for (int i = 0; i < s.count; ++i) {
      store::Inspector r;
      r.Name = s.unnamed ? "" : (s.leader ? "组长" : "执法") + std::to_string(i);
      r.Number = "N" + std::to_string(i);
      r.IsLeader = s.leader;
      if (s.deleted) r.DeletedAt = base::DateTime::Now();
      if (auto w = store::InsertInTx(d, r); !w.ok()) return w;
      ids.push_back(r.ID);
    }
    return base::Status::Ok();
  });
  EXPECT_TRUE(st.ok());
  return ids;
}

inline std::vector<uint64_t> AddMerchants(const MemberSpec& s) {
  std::vector<uint64_t> ids;
  auto db = store::OpenDb();
  EXPECT_TRUE(db.ok());
  auto st = store::WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    for (int i = 0; i < s.count; ++i) {
      store::Merchant r;
      r.Name = s.unnamed ? "" : "单位" + std::to_string(i);
      r.Number = "M" + std::to_string(i);
      if (s.deleted) r.DeletedAt = base::DateTime::Now();
      if (auto w = store::InsertInTx(d, r); !w.ok()) return w;
      ids.push_back(r.ID);
    }
    return base::Status::Ok();
  });
  EXPECT_TRUE(st.ok());
  return ids;
}

inline void SetCounts(const std::string& g, const std::string& k, const std::string& m) {
  ASSERT_TRUE(store::SaveCfg(store::kGroupCount, g).ok());
  ASSERT_TRUE(store::SaveCfg(store::kInspectorCount, k).ok());
  ASSERT_TRUE(store::SaveCfg(store::kMerchantCount, m).ok());
}

// A number from a query (count(*), sum(...)) on a fresh handle.
inline int64_t Scalar(const std::string& sql) {
  auto db = store::OpenDb();
  EXPECT_TRUE(db.ok());
  return (*db)->execAndGet(sql).getInt64();
}

// A text from a query on a fresh handle.
inline std::string Text(const std::string& sql) {
  auto db = store::OpenDb();
  EXPECT_TRUE(db.ok());
  return (*db)->execAndGet(sql).getString();
}

inline void Exec(const std::string& sql) {
  auto db = store::OpenDb();
  ASSERT_TRUE(db.ok());
  (*db)->exec(sql);
}

// AssignCount by id for a table ("inspactors" or "merchants"), deleted rows included.
inline std::map<uint64_t, int64_t> Counters(const std::string& table) {
  std::map<uint64_t, int64_t> out;
  auto db = store::OpenDb();
  EXPECT_TRUE(db.ok());
  SQLite::Statement st(**db, "SELECT id, coalesce(assign_count, 0) FROM " + table);
  while (st.executeStep()) out[st.getColumn(0).getInt64()] = st.getColumn(1).getInt64();
  return out;
}

// Rows the draw writes: history records, groups and join rows.
inline int64_t StoredDrawRows() {
  return Scalar(
      "SELECT (SELECT count(*) FROM inspact_his) + (SELECT count(*) FROM inspact_groups) + "
      "(SELECT count(*) FROM Group_Inspactor) + (SELECT count(*) FROM Group_Merchant)");
}

}  // namespace draw_testing
