/*
 * Turns comma-separated texts into one flat list of ids, where an unreadable piece keeps its place
 * as 0 and is logged instead of failing the call.
 */
#include "store/register.h"

#include "base/strings.h"
#include "log/log.h"

namespace store {
namespace {

bool AllSpaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::vector<uint64_t> parseStrId(const std::vector<std::string>& strIds) {
  std::vector<uint64_t> ids;
  for (const auto& text : strIds) {
    std::string_view rest = text;
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view piece = rest.substr(0, comma);
      if (!AllSpaces(piece)) {
        if (auto id = base::ParseUint64(piece)) {
          ids.push_back(*id);
        } else {
          // The digits tell the two failures apart: 18446744073709551616 is out of range, while
          // the " 7" of "3, 7" is invalid syntax.
          const std::string why = AllDigits(piece) ? "value out of range" : "invalid syntax";
          logging::Error("解析ID出错" + std::string(piece) + ",parsing " + logging::Quoted(piece) + ": " +
                         why);
          ids.push_back(0);
        }
      }
      // A trailing comma leaves one last empty piece, which is skipped.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return ids;
}

}  // namespace store
