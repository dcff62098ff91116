// The routes of a draw's proof: re-check ("/verifyHis"), the proof file
// ("/proofHis"), the newest record of the chain ("/chainHead"), the pool
// summary before a draw ("/pools") and recusal ("/recuse").
#pragma once

#include "http/server.h"

namespace api {

void RegisterProofRoutes(http::Server& server);

}  // namespace api
