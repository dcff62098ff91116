// The generated table of the embedded front-end files (see tools/embed_assets.cpp):
// constant data, readable from any thread.
#pragma once

#include <cstddef>

namespace assets {

struct AssetEntry {
  const char* path;           // relative, "/" between parts, e.g. "static/js/app.1a2b.js"
  const unsigned char* data;  // one gzip member
  size_t size;
};

// The entries in path order; AssetEntryCount() of them.
const AssetEntry* AssetEntries();
size_t AssetEntryCount();

}  // namespace assets
