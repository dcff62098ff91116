// The pools a draw picks from, with the office's rules and the draw's scope
// applied: the ids of the usable leaders, ordinary inspectors and market
// entities, each in ascending order, and how many each rule left out. Read
// inside a draw (DrawTx::ReadPools) or on their own for the summary shown
// before a draw. Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/datetime.h"

namespace store {

// The rules in force (settings RULE_VALIDITY, RULE_REST_DAYS, RULE_YEAR_LIMIT).
struct DrawRules {
  bool validity = false;  // leave out inspectors whose certificate has ended
  int64_t restDays = 0;   // leave out entities drawn in the last N days; 0: off
  int64_t yearLimit = 0;  // leave out entities drawn N times in the draw's calendar year; 0: off
};

// The draw's scope: empty lists limit nothing.
struct DrawScope {
  std::vector<std::string> areas;       // merchants.area (所属地区)
  std::vector<std::string> depts;       // inspactors.dept (单位名称)
  std::vector<std::string> categories;  // inspactors.catagory (执法类别)
};

struct PoolQuery {
  DrawRules rules;
  DrawScope scope;
  base::DateTime at;  // the draw's time: the validity and rest rules count from its local date
  // Entities into one pool per credit-risk class (DrawPools::classes) instead
  // of one pool (DrawPools::merchants).
  bool byClass = false;
};

// How many members in scope each rule left out.
struct Exclusions {
  int64_t expired = 0;     // certificate ended before the draw's date
  int64_t paused = 0;      // marked 暂停抽取
  int64_t rested = 0;      // entities drawn within the rest period
  int64_t yearFull = 0;    // entities drawn as often as the yearly limit allows (not counted as rested)
  int64_t unreadable = 0;  // validity text not understood (kept in the pool)
};

struct DrawPools {
  std::vector<uint64_t> leaders;    // live, named, in scope, not left out by a rule
  std::vector<uint64_t> workers;    // the same for inspectors that are not leaders
  std::vector<uint64_t> merchants;  // live, named, in scope, not rested nor drawn up to the yearly limit
  // The same entities by class (kRiskClasses' order), when read by class;
  // `merchants` is then empty.
  std::array<std::vector<uint64_t>, 5> classes;
  Exclusions excluded;
};

// The pools as a draw at `q.at` would see them, from one state of the file.
base::Result<DrawPools> ReadPoolSummary(const PoolQuery& q);

// The values the scope can choose from: the distinct non-empty values in the
// live registers, sorted.
struct ScopeChoices {
  std::vector<std::string> areas, depts, categories;
};
base::Result<ScopeChoices> ReadScopeChoices();

}  // namespace store
