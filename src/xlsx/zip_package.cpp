/*
 * Wraps a libzip archive over caller-owned memory and inflates its parts on demand. Open builds
 * the Package and OpenPart hands out a Part holding an open libzip file. Part::Read is where
 * inflated bytes are counted, per part and for the whole package; Stream loops over it, and
 * ReadSmall collects what Stream delivers.
 */
#include "xlsx/zip_package.h"

#include <zip.h>

#include <vector>

namespace xlsx {

struct Package::Impl {
  zip_t* zip = nullptr;
  ~Impl() {
    // Closes the archive without writing anything back.
    if (zip) zip_discard(zip);
  }
};

// Defined here because unique_ptr needs the complete Impl to delete it.
Package::~Package() = default;

base::Result<std::unique_ptr<Package>> Package::Open(std::string_view bytes, PackageLimits limits) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer; it reads from `bytes` in place.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    return base::Err("cannot read the upload");
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it.
    zip_source_free(src);
    // Copied before zip_error_fini, which may release the text.
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    return base::Err("not a zip archive: " + why);
  }
  zip_error_fini(&err);
  std::unique_ptr<Package> p(new Package());
  p->impl_ = std::make_unique<Impl>();
  // From here the Package owns the archive, so the early return below closes it too.
  p->impl_->zip = z;
  p->limits_ = limits;
  zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<uint64_t>(n) > limits.maxEntries) {
    return base::Err("too many entries in the archive");
  }
  return p;
}

bool Package::Has(const std::string& name) const { return zip_name_locate(impl_->zip, name.c_str(), 0) >= 0; }

uint64_t Package::StatedSize(const std::string& name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(impl_->zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
  return st.size < limits_.maxPartBytes ? st.size : limits_.maxPartBytes;
}

Package::Part::~Part() {
  if (file_) zip_fclose(static_cast<zip_file_t*>(file_));
}

base::Result<std::unique_ptr<Package::Part>> Package::OpenPart(const std::string& name) {
  zip_int64_t idx = zip_name_locate(impl_->zip, name.c_str(), 0);
  if (idx < 0) return base::Err("missing part " + name);
  zip_file_t* f = zip_fopen_index(impl_->zip, static_cast<zip_uint64_t>(idx), 0);
  if (!f) return base::Err("cannot open part " + name + ": " + zip_strerror(impl_->zip));
  std::unique_ptr<Part> part(new Part());
  part->pkg_ = this;
  part->file_ = f;
  part->name_ = name;
  return part;
}

// Limits are checked after inflating, so a count may pass them by at most `n`. Reaching a limit
// exactly is allowed: by default a 1 GiB part can be read three times, and the first bytes of a
// fourth reading fail, because `inflated_` carries over while `bytes_` starts anew with each Part.
base::Result<size_t> Package::Part::Read(char* buf, size_t n) {
  auto* f = static_cast<zip_file_t*>(file_);
  zip_int64_t got = zip_fread(f, buf, n);
  if (got < 0) return base::Err("damaged part " + name_ + ": " + zip_file_strerror(f));
  bytes_ += static_cast<uint64_t>(got);
  pkg_->inflated_ += static_cast<uint64_t>(got);
  if (bytes_ > pkg_->limits_.maxPartBytes || pkg_->inflated_ > pkg_->limits_.maxTotalBytes) {
    return base::Err("part " + name_ + " inflates beyond the size limit");
  }
  return static_cast<size_t>(got);
}

base::Status Package::Stream(const std::string& name, const std::function<bool(std::string_view)>& sink) {
  auto part = OpenPart(name);
  if (!part.ok()) return base::Err(part.error());
  std::vector<char> buf(1 << 16);
  for (;;) {
    auto got = (*part)->Read(buf.data(), buf.size());
    if (!got.ok()) return base::Err(got.error());
    // The end is tested first, so `sink` never sees an empty chunk and is not called for an empty
    // part.
    if (*got == 0 || !sink(std::string_view(buf.data(), *got))) return base::Status::Ok();
  }
}

base::Result<std::string> Package::ReadSmall(const std::string& name) {
  std::string out;
  bool tooBig = false;
  base::Status st = Stream(name, [&](std::string_view chunk) {
    if (out.size() + chunk.size() > limits_.maxSmallPartBytes) {
      // Stream returns Ok when the sink stops it, so the flag is what tells an oversized part from
      // a complete one.
      tooBig = true;
      return false;
    }
    out.append(chunk);
    return true;
  });
  if (!st.ok()) return base::Err(st.error());
  if (tooBig) return base::Err("part " + name + " is too large");
  return out;
}

}  // namespace xlsx
