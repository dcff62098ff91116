/*
 * Looks up embedded files by path and inflates them with zlib. The lookup map is built once, on
 * first use, from views into the compiled-in entries, so AssetGzip can hand out the stored bytes
 * without a copy. Asset puts that lookup in front of Gunzip and returns a string of its own.
 * MediaType works from the name alone and does not consult the map.
 */
#include "assets/asset_store.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_map>

#include "assets/asset_table.h"
#include "log/log.h"

namespace assets {
namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

// Filled on first use (start-up asks first); never changed afterwards.
const Table& AssetTable() {
  // A function-local static is initialised once even if several threads arrive together, and later
  // reads need no lock since the map is const.
  static const Table table = [] {
    Table t;
    const AssetEntry* entries = AssetEntries();
    for (size_t i = 0; i < AssetEntryCount(); ++i) {
      // emplace leaves an existing key alone, so of two entries with the same path the first one
      // counts.
      t.emplace(entries[i].path,
                std::string_view(reinterpret_cast<const char*>(entries[i].data), entries[i].size));
    }
    return t;
  }();
  return table;
}

std::string ZlibError(int rc, const z_stream& zs) {
  if (zs.msg) return zs.msg;
  switch (rc) {
    // Gunzip offers an empty output buffer on every round, so a lack of progress means that the
    // input ran out, not the space.
    case Z_BUF_ERROR:
      return "unexpected EOF";
    case Z_MEM_ERROR:
      return "out of memory";
    case Z_DATA_ERROR:
      return "invalid data";
    default:
      return "zlib error " + std::to_string(rc);
  }
}

}  // namespace

base::Result<std::string> Gunzip(std::string_view packed, std::string_view path) {
  const std::string prefix = "Read " + logging::Quoted(path) + ": ";
  z_stream zs{};
  // 15 is the largest window size and adding 16 makes zlib accept only the gzip format, so plain
  // zlib data or other bytes fail as a bad header.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return base::Err(prefix + "cannot start inflate");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof(buf);
    rc = inflate(&zs, Z_NO_FLUSH);
    // Only what this round produced is appended: for a 100-byte file avail_out ends at 65436, and
    // 65536 - 65436 = 100.
    out.append(buf, sizeof(buf) - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  // inflate stops at the end of the first member. Input left over after that is an error too, so a
  // member followed by "xx" fails with avail_in at 2.
  const bool ok = rc == Z_STREAM_END && zs.avail_in == 0;
  const std::string why = rc == Z_STREAM_END ? "trailing data after gzip member" : ZlibError(rc, zs);
  inflateEnd(&zs);
  if (!ok) return base::Err(prefix + why);
  return out;
}

base::Result<std::string_view> AssetGzip(std::string_view name) {
  std::string key(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  const Table& table = AssetTable();
  auto it = table.find(key);
  // The message repeats the name as it was asked for, with any backslashes, not the normalised
  // key.
  if (it == table.end()) return base::Err("Asset " + std::string(name) + " not found");
  return it->second;
}

base::Result<std::string> Asset(std::string_view name) {
  auto packed = AssetGzip(name);
  if (!packed.ok()) return base::Err(packed.error());
  std::string key(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  auto bytes = Gunzip(*packed, key);
  if (!bytes.ok()) return base::Err("Asset " + std::string(name) + " can't read by error: " + bytes.error());
  return std::move(*bytes);
}

std::string MediaType(std::string_view name) {
  // The directory part is cut off first, so the dot in "static.d/README" does not count as the
  // start of an extension.
  const size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return std::string();
  std::string ext(base.substr(dot));
  // tolower needs a value in the range of unsigned char; passing a negative char would be
  // undefined behaviour.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::unordered_map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "application/javascript"},
      {".jpg", "image/jpeg"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".xml", "text/xml; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".wasm", "application/wasm"},
      {".ico", "image/x-icon"},
      {".map", "application/json"},
      {".ttf", "font/ttf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
  };
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? std::string() : it->second;
}

}  // namespace assets
