#include "store/record_json.h"

namespace store {

Json ToJson(const InspactHis& h) {
  Json j = Json::object();
  for (const auto& f : Table<InspactHis>::Fields()) {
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

Json DrawToJson(const InspactHis& h) {
  Json j = ToJson(h);
  j["ProofHash"] = h.ProofHash;
  return j;
}

Json ToJson(const InspactGroup& g) {
  Json j = Json::object();
  for (const auto& f : Table<InspactGroup>::Fields()) {
    const std::string_view col = f.column;
    if (col == "his_id") j["InspactHis"] = ToJson(g.His);
    if (col == "leader_id") j["Leader"] = ToJson(g.Leader);
    AppendFields(j, g, f);
  }
  j["Inspactors"] = g.Inspactors ? ToJsonList(*g.Inspactors) : Json(nullptr);
  j["Merchants"] = g.Merchants ? ToJsonList(*g.Merchants) : Json(nullptr);
  return j;
}

}  // namespace store
