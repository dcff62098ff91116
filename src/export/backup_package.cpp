#include "export/backup_package.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "export/out_files.h"
#include "log/log.h"
#include "platform/files.h"
#include "store/database.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/schema.h"

namespace exporting {
namespace {

constexpr const char* kDocDir = "doc";
// The database sits in the package under its own file name.
constexpr const char* kDbEntry = store::kDatabaseFile;
constexpr const char* kDocPrefix = "doc/";

std::mutex& OneAtATime() {
  static std::mutex m;
  return m;
}

std::filesystem::path U8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string FromU8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

base::Error Refuse(std::string why) { return base::Err(std::move(why), base::ErrorKind::kInvalidInput); }

base::Result<std::string> ReadWhole(const std::string& path) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (f == nullptr) return base::Err("open " + path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  std::string data;
  char buf[64 * 1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return base::Err("read " + path, base::ErrorKind::kIo);
  return data;
}

// A document name as stored under "doc/": one plain file name.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name[0] == '.') return false;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Copies entry `index` of `za` into the new file `path`. Kind kInvalidInput
// when the entry cannot be read back intact (a damaged package).
base::Status Extract(zip_t* za, zip_uint64_t index, const std::string& path) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (zf == nullptr) return Refuse("备份文件已损坏，无法读取其中的文件");
  std::FILE* out = platform::OpenFile(path, "wb");
  if (out == nullptr) {
    zip_fclose(zf);
    return base::Err("create " + path, base::ErrorKind::kIo);
  }
  char buf[64 * 1024];
  zip_int64_t n;
  bool wrote = true;
  while ((n = zip_fread(zf, buf, sizeof buf)) > 0) {
    if (std::fwrite(buf, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) wrote = false;
  }
  zip_fclose(zf);
  if (std::fclose(out) != 0) wrote = false;
  if (n < 0) return Refuse("备份文件已损坏，其中的文件校验失败");
  if (!wrote) return base::Err("write " + path, base::ErrorKind::kIo);
  return base::Status::Ok();
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(U8(path), ec);
}

base::Result<std::string> TakeBackupLocked(const std::string& stem) {
  if (auto st = EnsureDir(kBackupDir); !st.ok()) return st.failure();
  const std::string dbWork = WorkPath(kBackupDir, "db");
  if (auto st = store::BackupDatabase(dbWork); !st.ok()) return st.failure();
  const std::string zipWork = WorkPath(kBackupDir, "zip");
  int err = 0;
  zip_t* za = zip_open(zipWork.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (za == nullptr) {
    RemoveQuietly(dbWork);
    return base::Err("create " + zipWork, base::ErrorKind::kIo);
  }
  Zip guard(za);
  auto fail = [&](const std::string& what) -> base::Error {
    const std::string why = what + ": " + zip_strerror(za);
    guard.reset();
    RemoveQuietly(dbWork);
    RemoveQuietly(zipWork);
    return base::Err(why, base::ErrorKind::kIo);
  };
  zip_source_t* db = zip_source_file(za, dbWork.c_str(), 0, -1);
  const zip_int64_t dbIndex = db == nullptr ? -1 : zip_file_add(za, kDbEntry, db, ZIP_FL_ENC_UTF_8);
  if (dbIndex < 0) {
    if (db) zip_source_free(db);
    return fail("add database");
  }
  // The fastest deflate level: a database file of a million records packs
  // several times faster, and only a little larger (bench/README.md).
  if (zip_set_file_compression(za, static_cast<zip_uint64_t>(dbIndex), ZIP_CM_DEFLATE, 1) < 0) {
    return fail("set compression");
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(U8(kDocDir), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = FromU8(it->path().filename());
    if (!PlainName(name)) continue;
    auto bytes = ReadWhole(std::string(kDocDir) + "/" + name);
    if (!bytes.ok()) {
      guard.reset();
      RemoveQuietly(dbWork);
      RemoveQuietly(zipWork);
      return bytes.failure();
    }
    void* copy = std::malloc(bytes->size() ? bytes->size() : 1);
    std::memcpy(copy, bytes->data(), bytes->size());
    zip_source_t* src = zip_source_buffer(za, copy, bytes->size(), /*freep=*/1);
    if (src == nullptr) {
      std::free(copy);
      return fail("add document");
    }
    if (zip_file_add(za, (kDocPrefix + name).c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      return fail("add document");
    }
  }
  if (zip_close(za) != 0) return fail("write backup");
  (void)guard.release();  // closed
  RemoveQuietly(dbWork);
  return Publish(zipWork, kBackupDir, stem, "zip");
}

}  // namespace

base::Result<std::string> TakeBackup(const std::string& stem) {
  std::lock_guard<std::mutex> lock(OneAtATime());
  return TakeBackupLocked(stem);
}

base::Result<std::vector<BackupInfo>> ListBackups() {
  std::vector<BackupInfo> out;
  std::error_code ec;
  if (!std::filesystem::exists(U8(kBackupDir), ec)) return out;
  for (std::filesystem::directory_iterator it(U8(kBackupDir), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = FromU8(it->path().filename());
    if (!ExistingFile(kBackupDir, name, "zip")) continue;
    std::error_code sec;
    const auto size = it->file_size(sec);
    out.push_back({name, sec ? 0 : static_cast<int64_t>(size)});
  }
  if (ec) return base::Err("list " + std::string(kBackupDir) + ": " + ec.message(), base::ErrorKind::kIo);
  // Names end in the time "_yyyyMMdd_HHmmss[_n]": sort by that part first.
  auto when = [](const std::string& n) {
    const size_t at = n.find('_');
    return at == std::string::npos ? n : n.substr(at + 1);
  };
  std::sort(out.begin(), out.end(), [&](const BackupInfo& a, const BackupInfo& b) {
    return when(a.Name) != when(b.Name) ? when(a.Name) > when(b.Name) : a.Name > b.Name;
  });
  return out;
}

base::Result<std::string> ReadBackup(const std::string& name) {
  auto path = ExistingFile(kBackupDir, name, "zip");
  if (!path) return Refuse("没有这个备份文件");
  return ReadWhole(*path);
}

base::Result<std::string> RestoreBackup(const std::string& zipBytes) {
  std::lock_guard<std::mutex> lock(OneAtATime());
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &zerr);
  if (src == nullptr) return base::Err("zip source", base::ErrorKind::kIo);
  zip_t* raw = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
  zip_error_fini(&zerr);
  if (raw == nullptr) {
    zip_source_free(src);
    return Refuse("不是有效的备份文件(无法作为zip读取)");
  }
  Zip za(raw);

  // Every entry is looked at before anything is written.
  const zip_int64_t count = zip_get_num_entries(raw, 0);
  zip_int64_t dbIndex = -1;
  std::vector<std::pair<zip_uint64_t, std::string>> docs;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* n = zip_get_name(raw, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    const std::string name = n ? n : "";
    if (name == kDbEntry) {
      dbIndex = i;
    } else if (name == kDocPrefix) {
      continue;  // the folder itself
    } else if (name.rfind(kDocPrefix, 0) == 0 && PlainName(name.substr(std::strlen(kDocPrefix)))) {
      docs.emplace_back(static_cast<zip_uint64_t>(i), name.substr(std::strlen(kDocPrefix)));
    } else {
      return Refuse("不是本系统的备份文件(含有其他文件: " + name.substr(0, 80) + ")");
    }
  }
  if (dbIndex < 0) return Refuse("不是本系统的备份文件(没有数据库文件core.dll)");

  if (auto st = EnsureDir(kBackupDir); !st.ok()) return st.failure();
  const std::string dbWork = WorkPath(kBackupDir, "db");
  std::vector<std::string> docWork;
  auto cleanup = [&] {
    RemoveQuietly(dbWork);
    for (const auto& w : docWork) RemoveQuietly(w);
  };
  if (auto st = Extract(raw, static_cast<zip_uint64_t>(dbIndex), dbWork); !st.ok()) {
    cleanup();
    return st.failure();
  }
  if (auto st = store::CheckDatabaseFile(dbWork); !st.ok()) {
    cleanup();
    return base::Err("备份中的" + st.error(), base::ErrorKind::kInvalidInput);
  }
  if (!docs.empty()) {
    if (auto st = EnsureDir(kDocDir); !st.ok()) {
      cleanup();
      return st.failure();
    }
  }
  for (const auto& [index, name] : docs) {
    docWork.push_back(WorkPath(kDocDir, "docx"));
    if (auto st = Extract(raw, index, docWork.back()); !st.ok()) {
      cleanup();
      return st.failure();
    }
  }

  auto before = TakeBackupLocked("恢复前备份");
  if (!before.ok()) {
    cleanup();
    return before.failure();
  }
  logging::Infof("restore: current state kept as {}", *before);
  if (auto st = store::RestoreDatabase(dbWork); !st.ok()) {
    cleanup();
    return st.failure();
  }
  // A backup from an older release lacks what start-up adds to a file
  // (columns, indexes, settings): add it now, as at start-up.
  if (auto st = store::PrepareDatabase(); !st.ok())
    logging::Errorf("prepare restored database: {}", st.error());
  RemoveQuietly(dbWork);
  for (size_t i = 0; i < docs.size(); ++i) {
    std::error_code ec;
    std::filesystem::rename(U8(docWork[i]), U8(std::string(kDocDir) + "/" + docs[i].second), ec);
    if (ec) {
      logging::Errorf("restore document {}: {}", docs[i].second, ec.message());
      RemoveQuietly(docWork[i]);
    }
  }
  return *before;
}

}  // namespace exporting
