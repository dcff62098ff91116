/*
 * Seeds the settings rows of a database, and reads and writes them as name and value texts.
 * initCfg works on the handle it is given, while the other calls open their own; a failure is
 * handed back to the caller. SaveCfg stores the value as given, whatever the row's type says.
 */
#include "store/settings.h"

#include "log/log.h"
#include "store/internal/db.h"
#include "store/internal/repo.h"
#include "store/internal/seed.h"

namespace store {

base::Status initCfg(SQLite::Database& db) {
  logging::Info("init check cfg...");
  struct Seed {
    const char* name;
    const char* caption;
    const char* value;
    const char* type;
  };
  static const Seed kSeeds[] = {
      {kGroupCount, "分组数量", "3", "int"},
      {kInspectorCount, "每组执法人员数", "3", "int"},
      {kMerchantCount, "每组被抽检单位数", "4", "int"},
      {kRuleValidity, "排除证件过期的执法人员", "0", "int"},
      {kRuleRestDays, "近期已抽市场主体的间隔天数", "0", "int"},
      {kScopeAreas, "抽取范围：所属地区", "", "list"},
      {kScopeDepts, "抽取范围：单位名称", "", "list"},
      {kScopeCategories, "抽取范围：执法类别", "", "list"},
      {kOrgName, "检查实施机关", "", "text"},
      {kRuleYearLimit, "每户每年最多抽取次数", "0", "int"},
      {kDrawMode, "抽取方式", "count", "text"},
      {kRatioA, "A类抽取比例（%）", "3", "percent"},
      {kRatioB, "B类抽取比例（%）", "3", "percent"},
      {kRatioC, "C类抽取比例（%）", "3", "percent"},
      {kRatioD, "D类抽取比例（%）", "3", "percent"},
      {kRatioNone, "未分类抽取比例（%）", "3", "percent"},
  };
  for (const auto& s : kSeeds) {
    auto found = First<Config>(db, Eq("name", std::string(s.name)));
    if (!found.ok()) return found.failure();
    // ID 0 means that no row was found. A row that exists keeps its value, so running this again
    // undoes no saved setting: a GROUP_COUNT saved as 9 stays 9.
    if (found->ID != 0) continue;
    Config c;
    c.Name = s.name;
    c.Caption = s.caption;
    c.Value = s.value;
    c.ValType = s.type;
    if (auto st = Insert(db, c); !st.ok()) return st;
  }
  return base::Status::Ok();
}

base::Result<std::vector<Config>> FindAllCfg() {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return Find<Config>(**db, Cond{});
}

base::Result<std::map<std::string, std::string>> GetCfg() {
  auto all = FindAllCfg();
  if (!all.ok()) return all.failure();
  std::map<std::string, std::string> m;
  for (const auto& c : *all) m[c.Name] = c.Value;
  return m;
}

base::Status SaveCfg(const std::string& cfgName, const std::string& cfgValue) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  // The row count in n is not looked at: a name that matches nothing is a success too.
  auto n = UpdateColumn<Config>(**db, Eq("name", cfgName), "value", cfgValue);
  if (!n.ok()) return n.failure();
  return base::Status::Ok();
}

}  // namespace store
