// The handler steps that the inspector and merchant routes share: answering a
// list page, reading and saving a record sent as JSON, deleting by identity
// lists and clearing. The route files supply the record type, the parameter
// names, the required fields and the store calls.
#pragma once

#include <string>
#include <vector>

#include "api/common.h"
#include "api/handlers.h"
#include "api/page_answer.h"
#include "base/result.h"
#include "base/strings.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"
#include "store/identity.h"
#include "store/record_json.h"
#include "store/register.h"

namespace api {

inline constexpr const char* kSaveFailed = "保存失败";
inline constexpr const char* kBadRecord = "保存失败，获取数据错误";
inline constexpr const char* kBadId = "无效的ID";
inline constexpr const char* kDeleteFailed = "删除失败";
inline constexpr const char* kClearFailed = "清除失败";

// Reads the record from `param` (logging `logPrefix` + its text), refuses it
// when unreadable or when `missing` names a message, then saves it.
// `logReadError`: whether an unreadable record gets an error line.
template <class R, class Missing, class Save>
void SaveRecord(const Req& req, Res& res, const char* param, const char* logPrefix, bool logReadError,
                Missing missing, Save save) {
  const std::string text = http::Param(req, param).value_or("");
  logging::Info(logPrefix + text + " ");
  R rec;
  if (auto st = store::FromJson(text, &rec); !st.ok()) {
    if (logReadError) logging::Error(st.error());
    return http::renderFail(res, kBadRecord);
  }
  if (const char* msg = missing(rec)) return http::renderFail(res, msg);
  if (const std::string field = store::OverlongField(rec); !field.empty())
    return http::renderFail(res, field + "最多" + std::to_string(store::kMaxFieldChars) + "字");
  base::Status saved = save(rec);
  if (!saved.ok()) {
    // A refused edit: no such record, or fields to clear that it has not.
    const base::ErrorKind kind = saved.kind();
    if (kind == base::ErrorKind::kNotFound || kind == base::ErrorKind::kInvalidInput) {
      return http::renderFail(res, store::kNoSuchRecord);
    }
    return FailWithLog(res, kSaveFailed, "save", saved.failure());
  }
  http::renderSucc(res, store::kSaveOk);
}

// The "clear" parameter of an edit: the JSON names of the text fields to
// write as empty, separated by ","; blanks around a name and empty pieces are
// dropped. No parameter gives an empty list.
inline std::vector<std::string> ReadClear(const Req& req) {
  std::vector<std::string> names;
  for (std::string& piece : base::Split(http::Param(req, "clear").value_or(""), ',')) {
    const size_t b = piece.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    names.push_back(piece.substr(b, piece.find_last_not_of(" \t") - b + 1));
  }
  return names;
}

// "无效的ID" without an "id" parameter; otherwise deletes the parsed
// identities and answers "删除成功" with their number.
template <class Del>
void DeleteIds(const Req& req, Res& res, Del del) {
  const std::vector<std::string> values = http::Params(req, "id");
  if (values.empty()) return http::renderFail(res, kBadId);
  const std::vector<uint64_t> ids = store::parseStrId(values);
  if (auto st = del(ids); !st.ok()) return FailWithLog(res, kDeleteFailed, "delete", st.failure());
  http::renderSucc(res, "删除成功", static_cast<int64_t>(ids.size()));
}

template <class Clear>
void ClearRegister(Res& res, Clear clear) {
  if (auto st = clear(); !st.ok()) return FailWithLog(res, kClearFailed, "clear", st.failure());
  http::renderSucc(res, "清除成功");
}

}  // namespace api
