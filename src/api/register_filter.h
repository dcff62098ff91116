// The filter parameters that a register's list and its export share, read
// the same way for both.
#pragma once

#include "http/request.h"
#include "store/inspectors.h"
#include "store/records.h"
#include "store/register.h"

namespace api {

// "match": "part" matches the filters' texts as parts of the stored ones;
// anything else, or none, as whole values.
store::TextMatch ReadTextMatch(const http::Request& req);

// "name" and "phone", each only when not empty.
store::InspectorFilter ReadInspectorFilter(const http::Request& req);

// An example entity from "name", "phone", "number", "legalPerson" and
// "riskClass" (A-D, or store::kUnclassedFilter for the entities without a
// class); empty texts filter nothing.
store::Merchant ReadMerchantFilter(const http::Request& req);

}  // namespace api
