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
  uint64_t maxEntries = 10000;               // entries in the archive
  uint64_t maxPartBytes = 1ull << 30;        // inflated bytes of one part
  uint64_t maxTotalBytes = 3ull << 30;       // inflated bytes over the package's life
  uint64_t maxSmallPartBytes = 16ull << 20;  // parts read whole (workbook, rels)
};

class Package {
 public:
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Opens the archive in `bytes`, which must outlive the package.
  // Error when it is no zip archive or breaks the entry limit.
  static base::Result<std::unique_ptr<Package>> Open(std::string_view bytes, PackageLimits limits = {});
  // A temporary string would be gone before the package is read.
  static base::Result<std::unique_ptr<Package>> Open(std::string&& bytes, PackageLimits limits = {}) = delete;

  bool Has(const std::string& name) const;

  // One part opened for reading in pieces, straight into the caller's buffer.
  // Lives no longer than its package.
  class Part {
   public:
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    // Inflates up to `n` bytes into `buf`; the number written, 0 at the end.
    // Error when the part is damaged (bad data, CRC mismatch) or exceeds a limit.
    base::Result<size_t> Read(char* buf, size_t n);

   private:
    friend class Package;
    Part() = default;
    Package* pkg_ = nullptr;
    void* file_ = nullptr;  // zip_file_t
    std::string name_;
    uint64_t bytes_ = 0;
  };

  // The inflated size that the archive states for part `name` (unchecked
  // until the part is read), at most maxPartBytes; 0 when unknown.
  uint64_t StatedSize(const std::string& name) const;

  // Opens part `name`. Error when it is missing or cannot be opened.
  base::Result<std::unique_ptr<Part>> OpenPart(const std::string& name);

  // Streams the inflated content of part `name` to `sink` in chunks; `sink`
  // returns false to stop early (not an error). Error when the part is
  // missing, damaged (bad data, CRC mismatch) or exceeds a limit.
  base::Status Stream(const std::string& name, const std::function<bool(std::string_view)>& sink);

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
