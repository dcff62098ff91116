/*
 * Turns a request's optional parameters into the store's match mode and filter objects. No value
 * is checked or refused here: an absent filter text is read like an empty one.
 */
#include "api/register_filter.h"

#include <string>

#include "http/server.h"

namespace api {

store::TextMatch ReadTextMatch(const http::Request& req) {
  return http::Param(req, "match").value_or("") == "part" ? store::TextMatch::kPart
                                                          : store::TextMatch::kWhole;
}

store::InspectorFilter ReadInspectorFilter(const http::Request& req) {
  store::InspectorFilter filter;
  // The parameter's name is also the key under which the store gets the value.
  for (const char* key : {"name", "phone"}) {
    std::string v = http::Param(req, key).value_or("");
    if (!v.empty()) filter[key] = std::move(v);
  }
  return filter;
}

store::Merchant ReadMerchantFilter(const http::Request& req) {
  store::Merchant example;
  example.Name = http::Param(req, "name").value_or("");
  example.Phone = http::Param(req, "phone").value_or("");
  example.Number = http::Param(req, "number").value_or("");
  example.LegalPerson = http::Param(req, "legalPerson").value_or("");
  example.RiskClass = http::Param(req, "riskClass").value_or("");
  return example;
}

}  // namespace api
