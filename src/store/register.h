// What the inspector and merchant registers share in their interface: a page
// of records, the messages of a save, and the parsing of identity lists. The
// operations behind them are in register_ops.h (private to src/store).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pager.h"
#include "base/result.h"
#include "store/page.h"

namespace store {

inline constexpr const char* kSaveOk = "保存成功";
// The text of a refused edit (kinds kNotFound and kInvalidInput), which is
// also what the user is told.
inline constexpr const char* kNoSuchRecord = "获取提交数据失败";

// How a list's text filters compare with the stored texts: equal to the whole
// value, or contained in it anywhere (letters A-Z matched without regard to
// case; "%", "_" and "\" are plain characters).
enum class TextMatch { kWhole, kPart };

// Splits every text at "," and reads each piece as an unsigned decimal
// identity. Empty and all-space pieces are skipped; a piece that is no such
// number (spaces included) is logged and gives 0, which matches no record.
// Order and repeats are kept.
std::vector<uint64_t> parseStrId(const std::vector<std::string>& strIds);

}  // namespace store
