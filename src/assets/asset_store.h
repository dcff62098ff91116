// The asset store: every file of the front-end's build output, gzip-compressed
// and embedded at build time. Read-only after start-up; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace assets {

// The file's bytes, decompressed into a new buffer on every call. "\" in the
// name is read as "/"; the match is otherwise exact and case-sensitive (no
// leading "/" removed, no "." or ".." resolved).
// Errors: "Asset <name> not found", "Asset <name> can't read by error: <cause>".
base::Result<std::string> Asset(std::string_view name);

// The stored gzip member of a file, without copying (it lives as long as the
// program). Same lookup and "not found" error as Asset().
base::Result<std::string_view> AssetGzip(std::string_view name);

// Inflates one stored gzip member. Error: "Read \"<path>\": <cause>".
base::Result<std::string> Gunzip(std::string_view packed, std::string_view path);

// Media type for a name's extension (from the last "." of its last path
// element); empty when the extension is unknown.
std::string MediaType(std::string_view name);

}  // namespace assets
