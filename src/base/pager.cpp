/*
 * Computes row offsets from paging values and converts the paging block from and to JSON.
 */
#include "base/pager.h"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/strings.h"

namespace base {

int64_t Pager::Offset() const {
  const int64_t page = EffectivePage();
  const int64_t size = EffectivePageSize();
  if (page < 2) return 0;
  // Dividing tests for overflow without causing it, and relies on a size above zero. Pages too far
  // out give the largest offset instead of a wrapped, negative one.
  if (page - 1 > std::numeric_limits<int64_t>::max() / size) {
    return std::numeric_limits<int64_t>::max();
  }
  return (page - 1) * size;
}

Status ParsePager(std::string_view text, Pager* out) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    if (text.empty()) return Err("unexpected end of JSON input");
    return Err("invalid character in JSON text");
  }
  if (j.is_null()) return Status::Ok();  // "null" leaves the block as it is
  if (!j.is_object()) return Err("cannot unmarshal " + std::string(j.type_name()) + " into Pagger");
  // Keys match in any letter case, and unknown keys or null values change nothing. Fields are
  // written as they are met, so an error can leave earlier ones already set.
  for (auto it = j.begin(); it != j.end(); ++it) {
    int64_t* field = nullptr;
    if (EqualFold(it.key(), "total"))
      field = &out->Total;
    else if (EqualFold(it.key(), "pageSize"))
      field = &out->PageSize;
    else if (EqualFold(it.key(), "currentPage"))
      field = &out->CurrentPage;
    if (!field) continue;
    const auto& v = it.value();
    if (v.is_null()) continue;
    // Only whole-number tokens count; 1.0 is parsed as a float and refused.
    if (v.is_number_integer()) {
      // 9223372036854775808 fits uint64_t but would turn negative in the field.
      if (v.is_number_unsigned() &&
          v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return Err("number out of range for field " + it.key());
      }
      *field = v.get<int64_t>();
    } else {
      return Err("cannot unmarshal " + std::string(v.type_name()) + " into field " + it.key());
    }
  }
  return Status::Ok();
}

std::string PagerJson(const Pager& p) {
  return fmt::format(R"({{"total":{},"pageSize":{},"currentPage":{}}})", p.Total, p.PageSize, p.CurrentPage);
}

}  // namespace base
