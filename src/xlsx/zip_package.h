// Read-only access to the parts of an OPC package (a zip archive) held in
// memory, with limits against zip bombs. One Package is used by one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace xlsx {

struct PackageLimits {
  uint64_t maxEntries = 10000;                    // entries in the archive
  uint64_t maxPartBytes = 1ull << 30;             // inflated bytes of one part
  uint64_t maxTotalBytes = 3ull << 30;            // inflated bytes over the package's life
  uint64_t maxSmallPartBytes = 16ull << 20;       // parts read whole (workbook, rels)
};

class Package {
 public:
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Opens the archive in `bytes`, which must outlive the package.
  // Error when it is no zip archive or breaks the entry limit.
  static base::Result<std::unique_ptr<Package>> Open(std::string_view bytes,
                                                     PackageLimits limits = {});

  bool Has(const std::string& name) const;

  // Streams the inflated content of part `name` to `sink` in chunks; `sink`
  // returns false to stop early (not an error). Error when the part is
  // missing, damaged (bad data, CRC mismatch) or exceeds a limit.
  base::Status Stream(const std::string& name,
                      const std::function<bool(std::string_view)>& sink);

  // The whole content of a small part (at most maxSmallPartBytes).
  base::Result<std::string> ReadSmall(const std::string& name);

  uint64_t inflatedBytes() const { return inflated_; }

 private:
  Package() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  PackageLimits limits_;
  uint64_t inflated_ = 0;
};

}  // namespace xlsx
