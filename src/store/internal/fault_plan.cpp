#include "store/internal/fault_plan.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "store/internal/db.h"

namespace store {
namespace {

struct Plan {
  std::vector<std::string> names;
  base::ErrorKind kind;
  std::atomic<int> hits{0};
};

std::mutex g_planMu;
std::shared_ptr<Plan> g_plan;  // under g_planMu
std::atomic<bool> g_active{false};
// The fault the last refused statement of this thread got, until its error
// is made (SqlError).
// The fault met by this thread's last statement. Kept trivially destructible:
// the Windows runtime crashes when a thread ends holding a thread_local with
// a destructor of its own.
struct PendingFault {
  bool set = false;
  base::ErrorKind kind = base::ErrorKind::kFailed;
  char name[96] = {};
};
thread_local PendingFault t_fault;

std::shared_ptr<Plan> CurrentPlan() {
  std::lock_guard<std::mutex> lock(g_planMu);
  return g_plan;
}

// The plan's name of one step of a statement as SQLite's authorizer reports
// it; empty for the steps a plan cannot name alone.
std::string StepName(int action, const char* arg1) {
  const std::string what = arg1 != nullptr ? arg1 : "";
  switch (action) {
    case SQLITE_INSERT:
      return "INSERT " + what;
    case SQLITE_UPDATE:
      return "UPDATE " + what;
    case SQLITE_DELETE:
      return "DELETE " + what;
    case SQLITE_READ:
      return "READ " + what;
    case SQLITE_TRANSACTION:
      return what;  // BEGIN, COMMIT
    case SQLITE_PRAGMA:
      return "PRAGMA";
    default:
      return {};
  }
}

// SQLite's authorizer, asked for every step of a statement being prepared.
int Authorize(void*, int action, const char* arg1, const char*, const char*, const char*) {
  const bool rollback = (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) && arg1 != nullptr &&
                        std::strcmp(arg1, "ROLLBACK") == 0;
  if (rollback) return SQLITE_OK;
  const std::shared_ptr<Plan> plan = CurrentPlan();
  if (!plan) return SQLITE_OK;
  const std::string step = StepName(action, arg1);
  for (const std::string& name : plan->names) {
    if (name == "*" || (!step.empty() && name == step)) {
      plan->hits.fetch_add(1);
      t_fault.set = true;
      t_fault.kind = plan->kind;
      std::snprintf(t_fault.name, sizeof t_fault.name, "%s", name.c_str());
      return SQLITE_DENY;
    }
  }
  return SQLITE_OK;
}

}  // namespace

FaultPlan::FaultPlan(std::vector<std::string> statements, base::ErrorKind kind) {
  auto plan = std::make_shared<Plan>();
  plan->names = std::move(statements);
  plan->kind = kind;
  {
    std::lock_guard<std::mutex> lock(g_planMu);
    g_plan = std::move(plan);
  }
  g_active.store(true);
  DropIdleReaders();  // opened without the plan
}

FaultPlan::~FaultPlan() {
  {
    std::lock_guard<std::mutex> lock(g_planMu);
    g_plan.reset();
  }
  g_active.store(false);
  DropIdleReaders();  // still asking a plan that is gone
}

int FaultPlan::hits() const {
  const std::shared_ptr<Plan> plan = CurrentPlan();
  return plan ? plan->hits.load() : 0;
}

void FollowFaultPlan(sqlite3* db) {
  if (g_active.load()) sqlite3_set_authorizer(db, Authorize, nullptr);
}

std::optional<InjectedFault> TakeInjectedFault() {
  if (!t_fault.set) return std::nullopt;
  t_fault.set = false;
  return InjectedFault{t_fault.kind, t_fault.name};
}

}  // namespace store
