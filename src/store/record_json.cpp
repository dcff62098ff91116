/*
 * Writes draws and their groups as JSON with nested records set among the plain columns. The
 * ToJson overloads walk the table's fields in order and add a nested member on reaching a certain
 * column, so moving or renaming that column moves or drops the member.
 */
#include "store/record_json.h"

namespace store {
namespace {

// A drawn member: its record and "Deleted", true when the record has since
// left its register (deleted, or replaced by an import).
template <class R>
Json MemberJson(const R& r) {
  Json j = ToJson(r);
  j["Deleted"] = r.DeletedAt.has_value();
  return j;
}

template <class R>
Json MemberList(const std::optional<std::vector<R>>& rows) {
  // An unset list becomes null and an empty one [], so a reader can tell the two apart.
  if (!rows) return nullptr;
  Json a = Json::array();
  for (const auto& r : *rows) a.push_back(MemberJson(r));
  return a;
}

}  // namespace

Json ToJson(const DrawRecord& h) {
  Json j = Json::object();
  for (const auto& f : Table<DrawRecord>::Fields()) {
    // The ordered JSON keeps insertion order, which puts Groups directly before the count's own
    // member.
    if (std::string_view(f.column) == "group_count") {
      if (h.Groups) {
        Json groups = Json::array();
        for (const auto& g : *h.Groups) groups.push_back(ToJson(g));
        j["Groups"] = std::move(groups);
      } else {
        j["Groups"] = nullptr;
      }
    }
    AppendFields(j, h, f);
  }
  return j;
}

Json DrawToJson(const DrawRecord& h) {
  Json j = ToJson(h);
  j["ProofHash"] = h.ProofHash;
  j["ProofSeq"] = h.ProofSeq;
  return j;
}

Json ToJsonList(const std::vector<DrawRecord>& rows) {
  Json a = Json::array();
  for (const auto& r : rows) a.push_back(DrawToJson(r));
  return a;
}

Json ToJson(const DrawGroup& g) {
  Json j = Json::object();
  for (const auto& f : Table<DrawGroup>::Fields()) {
    const std::string_view col = f.column;
    if (col == "his_id") j["InspactHis"] = ToJson(g.His);
    if (col == "leader_id") j["Leader"] = MemberJson(g.Leader);
    AppendFields(j, g, f);
  }
  j["Inspactors"] = MemberList(g.Inspectors);
  j["Merchants"] = MemberList(g.Merchants);
  return j;
}

}  // namespace store
