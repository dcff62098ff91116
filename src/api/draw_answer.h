// A draw as the routes answer it whole ("/showHis", "/recuse"): the record
// with its groups and ProofHash, its recusals with both members' names, and
// the rules and scope it was drawn with ("Terms"; "Known" false for a draw
// made before they were kept).
#pragma once

#include "http/envelope.h"
#include "store/history.h"

namespace api {

http::Json DrawAnswer(const store::LoadedDraw& draw);

}  // namespace api
