// The scope parameters of "/assign" and "/pools": "areas", "depts" and
// "catagories", each a comma-separated list of register values.
#pragma once

#include <httplib.h>

#include "store/draw_pools.h"

namespace api {

store::DrawScope ReadScope(const httplib::Request& req);

}  // namespace api
