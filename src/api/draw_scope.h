// The scope parameters of "/assign" and "/pools": "areas", "depts" and
// "catagories", each a comma-separated list of register values.
#pragma once

#include <optional>

#include "http/request.h"
#include "store/draw_pools.h"

namespace api {

// The scope the request names; nullopt when it has none of the three
// parameters (the caller then takes the scope kept in the settings).
std::optional<store::DrawScope> ReadScope(const http::Request& req);

}  // namespace api
