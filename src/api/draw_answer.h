// A draw as the routes answer it whole ("/showHis", "/recuse"): the record
// with its groups and ProofHash, and its recusals with both members' names.
#pragma once

#include "http/envelope.h"
#include "store/history.h"

namespace api {

http::Json DrawAnswer(const store::LoadedDraw& draw);

}  // namespace api
