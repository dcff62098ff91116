// The asset store: every file of the front-end's build output, gzip-compressed
// and embedded at build time. Read-only after start-up; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace assets {

// The file's bytes, decompressed into a new buffer. "\" in the name is read as
// "/"; the match is otherwise exact and case-sensitive.
// Errors: "Asset <name> not found", "Asset <name> can't read by error: <cause>".
base::Result<std::string> Asset(std::string_view name);

// Media type for a name's extension; empty when the extension is unknown.
std::string MediaType(std::string_view name);

}  // namespace assets
