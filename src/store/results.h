// After the draw: the task details of a draw, the kinds of result, the
// result of each drawn entity with its append-only change log, and each
// draw's progress. Each call opens its own handle; safe from any thread.
// Results are kept per draw and entity, apart from the draw's own rows and
// proof records, which they never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/datetime.h"

namespace store {

// The two kinds of spot check and the ways of checking a task may name.
inline constexpr const char* kUndirected = "不定向抽查";
inline constexpr const char* kDirected = "定向抽查";
const std::vector<std::string>& CheckMethods();  // 现场检查, 书面检查, 网络监测, 其他
// The result kinds every file starts with, in order.
const std::vector<std::string>& StandardResultKinds();

// The refusals of these functions (kind kInvalidInput), worded for the user.
inline constexpr const char* kNotInDraw = "所选单位不在本次抽取中";
inline constexpr const char* kUnknownKind = "没有这个检查结果类型";

struct TaskDetails {
  uint64_t HisID = 0;
  base::DateTime DrawTime;
  std::string Name;       // default "双随机抽查" and the draw's date
  std::string Kind;       // kUndirected or kDirected; by default directed when the draw had rules or a scope
  std::string Items;      // 抽查事项, several lines
  std::string Method;     // one of CheckMethods(), or empty
  std::string EndDate;    // 检查完成日期, yyyy-MM-dd; empty until set
  std::string ProofHash;  // the hash of the draw's newest proof record; empty before proofs were kept
};

// The fields to change; a field left unset keeps its value.
struct TaskChange {
  std::optional<std::string> name, kind, items, method, endDate;
};

// The task of the live draw `hisId` (its defaults until saved). Error
// kInvalidId of kind kNotFound when there is no such draw.
base::Result<TaskDetails> GetTask(uint64_t hisId);
// Saves the fields given and logs each change (entity 0 of the draw's log).
// Error of kind kInvalidInput, worded for the user, for an empty name, a
// kind or method not listed, or a date not yyyy-MM-dd; kNotFound as GetTask.
base::Status SaveTask(uint64_t hisId, const TaskChange& change);

struct ResultKind {
  uint64_t ID = 0;
  std::string Name;
  int64_t Uses = 0;  // results of this kind
};

// The kinds not retired, in the order they were added.
base::Result<std::vector<ResultKind>> ListResultKinds();
// Adds the kind `name` (spaces around it dropped), or brings back a retired
// kind of that name. Error of kind kInvalidInput for an empty name, a name
// over 100 characters or one already listed.
base::Result<ResultKind> AddResultKind(const std::string& name);
// Retires the kind `id`, which no result may use. Error of kind
// kInvalidInput when a result uses it, kNotFound when there is no such kind.
base::Status RetireResultKind(uint64_t id);

// One drawn entity of a draw with its result.
struct EntityResult {
  uint64_t MerchantID = 0;
  std::string Name, Number;
  bool Deleted = false;  // gone from the register since the draw
  int64_t Group = 0;     // from 1
  std::string Leader;
  std::vector<std::string> Inspectors;
  std::string Kind;  // empty: no result yet
  std::string CheckedOn, Note, PublishedOn;
};

struct DrawResults {
  TaskDetails task;
  std::vector<EntityResult> rows;  // by group, in the order drawn
};

// The task and the entities of draw `hisId`. Error as GetTask.
base::Result<DrawResults> LoadResults(uint64_t hisId);

// A result to set for one entity; a field left unset keeps its value, an
// empty kind takes the result back (the entity is to be checked again).
struct ResultChange {
  uint64_t merchantId = 0;
  std::optional<std::string> kind, checkedOn, note;
};

// Sets every change in one transaction, each changed field logged; nothing
// is stored when one is refused. Returns how many entities changed. Error of
// kind kInvalidInput (kNotInDraw, kUnknownKind, or a date not yyyy-MM-dd)
// before anything is stored; kNotFound as GetTask.
base::Result<int64_t> SetResults(uint64_t hisId, const std::vector<ResultChange>& changes);

// Marks the entities of draw `hisId` that have a result and are not yet
// published as published on `date` (yyyy-MM-dd), logged. Returns how many.
base::Result<int64_t> MarkPublished(uint64_t hisId, const std::string& date);

struct LogEntry {
  base::DateTime Time;
  std::string What, Old, New;
};

// The change log of entity `merchantId` of draw `hisId` (0: the task's),
// oldest first.
base::Result<std::vector<LogEntry>> ResultLog(uint64_t hisId, uint64_t merchantId);

// How far the results of one draw are.
struct DrawProgress {
  uint64_t HisID = 0;
  base::DateTime DrawTime;
  std::string Name;       // the task's name, empty when not saved
  std::string EndDate;    // empty when not set
  int64_t Total = 0;      // drawn entities
  int64_t Entered = 0;    // with a result, not yet published
  int64_t Published = 0;  //
};

// Every live draw, newest first.
base::Result<std::vector<DrawProgress>> ListDrawProgress();

}  // namespace store
