/*
 * Packs a snapshot of the database and the documents into one zip, lists such packages and
 * restores from them. A restore checks the entry list, unpacks into work files, rebuilds the
 * database, backs up the current state, and then replaces the live database and moves the
 * documents into place. Backups and restores share one mutex, taken by the public functions; the
 * helpers below them expect it to be held. Work files are removed on the failure paths once
 * unpacking or packing has begun.
 */
#include "export/backup_package.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "base/file_names.h"
#include "export/out_files.h"
#include "log/log.h"
#include "platform/files.h"
#include "store/backup.h"
#include "store/database.h"

namespace exporting {
namespace {

constexpr const char* kDocDir = "doc";
// The database sits in the package under its own file name.
constexpr const char* kDbEntry = store::kDatabaseFile;
constexpr const char* kDocPrefix = "doc/";
// The first bytes of every SQLite database file.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// Not recursive: a restore already holds it when it makes its own backup, so it must call
// TakeBackupLocked, as TakeBackup would lock a second time.
std::mutex& OneAtATime() {
  static std::mutex m;
  return m;
}

// A path built from a plain std::string is read in the system's narrow encoding, which on Windows
// need not be UTF-8; going through u8string fixes the encoding.
std::filesystem::path U8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string FromU8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

base::Error Refuse(std::string why) { return base::Err(std::move(why), base::ErrorKind::kInvalidInput); }

// zip_discard drops pending changes and writes nothing, which suits both an abandoned backup and a
// package opened for reading.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(U8(path), ec);
}

// ---- writing a backup ----

// A document read from its file only while the zip is written, so that one
// file is open at a time and no document is held in memory whole. Opened
// with platform::OpenFile: the names are UTF-8 on every system.
struct DocSource {
  // Lives on the heap and belongs to the libzip source once that is created; the ZIP_SOURCE_FREE
  // command deletes it.
  std::string path;
  std::FILE* file = nullptr;
  zip_error_t error;
};

// libzip drives this callback with one command at a time. A failing command stores its cause in
// `s->error` and returns -1; libzip then fetches the cause with ZIP_SOURCE_ERROR.
zip_int64_t ReadDocSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<DocSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->file = platform::OpenFile(s->path, "rb");
      if (s->file == nullptr) {
        zip_error_set(&s->error, ZIP_ER_OPEN, errno);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t n = std::fread(data, 1, static_cast<size_t>(len), s->file);
      // Zero bytes also mean the normal end of the file, so ferror has to tell the two apart.
      if (n == 0 && std::ferror(s->file)) {
        zip_error_set(&s->error, ZIP_ER_READ, errno);
        return -1;
      }
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      if (s->file) std::fclose(s->file);
      s->file = nullptr;
      return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) {
        zip_error_set(&s->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // The size known ahead spares the entry the Zip64 fields; the time is
      // that of the writing.
      std::error_code ec;
      const auto size = std::filesystem::file_size(U8(s->path), ec);
      // A failed size lookup is no error here: the size is just not marked as valid.
      if (!ec) {
        st->size = size;
        st->valid |= ZIP_STAT_SIZE;
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      // Closes a file that is still open when the source is dropped. `s` is gone after this
      // command.
      if (s->file) std::fclose(s->file);
      zip_error_fini(&s->error);
      delete s;
      return 0;
    // Tells libzip which commands are handled; the list ends at -1, and a new case in the switch
    // has to be added here too.
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_source_t* DocumentSource(zip_t* za, const std::string& path) {
  auto* s = new DocSource{path, nullptr, {}};
  zip_error_init(&s->error);
  zip_source_t* src = zip_source_function(za, ReadDocSource, s);
  // Without a source no ZIP_SOURCE_FREE will arrive, so the state is freed here.
  if (src == nullptr) {
    zip_error_fini(&s->error);
    delete s;
  }
  return src;
}

// The caller must hold OneAtATime(). The database is first copied to a work file, so the zip is
// built from a snapshot and not from the live file.
base::Result<std::string> TakeBackupLocked(const std::string& stem) {
  if (auto st = EnsureDir(kBackupDir); !st.ok()) return st.failure();
  const std::string dbWork = WorkPath(kBackupDir, "db");
  if (auto st = store::BackupDatabase(dbWork); !st.ok()) return st.failure();
  const std::string zipWork = WorkPath(kBackupDir, "zip");
  int err = 0;
  // ZIP_EXCL makes the open fail if the work file already exists, so nothing is overwritten.
  zip_t* za = zip_open(zipWork.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (za == nullptr) {
    RemoveQuietly(dbWork);
    return base::Err("create " + zipWork, base::ErrorKind::kIo);
  }
  Zip guard(za);
  // The message is copied first because zip_strerror points into `za`, which the reset frees. The
  // archive is discarded before its files are removed.
  auto fail = [&](const std::string& what) -> base::Error {
    const std::string why = what + ": " + zip_strerror(za);
    guard.reset();
    RemoveQuietly(dbWork);
    RemoveQuietly(zipWork);
    return base::Err(why, base::ErrorKind::kIo);
  };
  // This names the file without packing it yet; the content is read in zip_close, so `dbWork` must
  // exist until then. The length -1 means up to the end of the file.
  zip_source_t* db = zip_source_file(za, dbWork.c_str(), 0, -1);
  const zip_int64_t dbIndex = db == nullptr ? -1 : zip_file_add(za, kDbEntry, db, ZIP_FL_ENC_UTF_8);
  if (dbIndex < 0) {
    // zip_file_add takes over the source when it succeeds; after a failure it is still ours to
    // free.
    if (db) zip_source_free(db);
    return fail("add database");
  }
  // The fastest deflate level: a database file of a million records packs
  // several times faster, and only a little larger (bench/README.md).
  if (zip_set_file_compression(za, static_cast<zip_uint64_t>(dbIndex), ZIP_CM_DEFLATE, 1) < 0) {
    return fail("set compression");
  }
  std::error_code ec;
  // A missing document folder sets `ec`, the loop does not run, and the package holds just the
  // database.
  for (std::filesystem::directory_iterator it(U8(kDocDir), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = FromU8(it->path().filename());
    // Only what a restore takes back.
    if (!base::IsDocName(name)) continue;
    zip_source_t* src = DocumentSource(za, std::string(kDocDir) + "/" + name);
    if (src == nullptr) return fail("add document");
    if (zip_file_add(za, (kDocPrefix + name).c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      return fail("add document");
    }
  }
  // The packing happens here, so unreadable documents and a full disk show up now. On failure `za`
  // stays valid and `fail` can still read its error; on success it is freed, and the guard must
  // let go of it to avoid a second free.
  if (zip_close(za) != 0) return fail("write backup");
  (void)guard.release();  // closed
  RemoveQuietly(dbWork);
  return Publish(zipWork, kBackupDir, stem, "zip");
}

// ---- restoring ----

// Copies entry `index` of `za` into the new file `path`: at most `cap`
// bytes, and at most what is left of `*budget` (the whole package's bound),
// which it lessens by what it wrote. An entry that would pass either is
// refused when the bound is reached, before more is written; so is one that
// does not start with `magic` (a database's entry:
// "备份中的不是有效的数据库文件"). Kind kInvalidInput for these and for an entry
// that cannot be read back intact (a damaged package).
base::Status Extract(zip_t* za, zip_uint64_t index, const std::string& name, const std::string& path,
                     uint64_t cap, uint64_t* budget, std::string_view magic = {}) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (zf == nullptr) return Refuse("备份文件已损坏，无法读取其中的文件");
  std::FILE* out = platform::OpenFile(path, "wb");
  if (out == nullptr) {
    zip_fclose(zf);
    return base::Err("create " + path, base::ErrorKind::kIo);
  }
  char buf[64 * 1024];
  zip_int64_t n;
  uint64_t written = 0;
  bool wrote = true;
  // Refusals are kept and returned after the loop, so that both the entry and the output file get
  // closed first.
  base::Status refused = base::Status::Ok();
  while ((n = zip_fread(zf, buf, sizeof buf)) > 0) {
    const auto got = static_cast<uint64_t>(n);
    // Tested on the first block alone, before anything is written; a first block shorter than the
    // magic is refused as well.
    if (written == 0 && !magic.empty() &&
        (got < magic.size() || std::memcmp(buf, magic.data(), magic.size()) != 0)) {
      refused = Refuse("备份中的不是有效的数据库文件");
      break;
    }
    // With full 65536-byte reads and a cap of 100000, the first block is written and the second
    // refused, since 131072 exceeds the cap. The partial file stays behind for the caller to
    // remove.
    if (written + got > cap) {
      refused = Refuse("含有超出大小上限的文件: " + name.substr(0, 80));
      break;
    }
    if (got > *budget) {
      refused = Refuse("解压后的总大小超出上限");
      break;
    }
    if (std::fwrite(buf, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      wrote = false;
      break;
    }
    written += got;
    *budget -= got;
  }
  // `n` is 0 only when the loop ran to the end of the entry, so this catches an empty one; a read
  // error leaves `n` negative and is reported below.
  if (written == 0 && n == 0 && !magic.empty()) refused = Refuse("备份中的不是有效的数据库文件");  // empty
  zip_fclose(zf);
  // Buffered data is flushed here, so a write error may first appear at the close.
  if (std::fclose(out) != 0) wrote = false;
  if (!refused.ok()) return refused;
  // libzip compares the checksum at the end of the entry, so a damaged entry may already be
  // written out in full when this is returned.
  if (n < 0) return Refuse("备份文件已损坏，其中的文件校验失败");
  if (!wrote) return base::Err("write " + path, base::ErrorKind::kIo);
  return base::Status::Ok();
}

struct Entries {
  zip_uint64_t db = 0;
  std::vector<std::pair<zip_uint64_t, std::string>> docs;  // index, plain name
};

// Looks at every entry before anything is written: only known names, each
// once, and sizes (as the package states them) within the limits.
base::Result<Entries> ListEntries(zip_t* za, const RestoreLimits& limits) {
  // The count is tested for being negative before the cast, which would turn -1 into a huge
  // number.
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.entries) {
    return Refuse("不是本系统的备份文件(文件数目过多)");
  }
  Entries out;
  bool haveDb = false;
  std::set<std::string> seen;
  uint64_t stated = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* n = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    const std::string name = n ? n : "";
    // Runs before the name is sorted into a kind, so a second database, document or folder entry
    // is refused alike.
    if (!seen.insert(name).second)
      return Refuse("不是本系统的备份文件(含有重复的文件: " + name.substr(0, 80) + ")");
    uint64_t cap = limits.documentBytes;
    if (name == kDbEntry) {
      out.db = index;
      haveDb = true;
      cap = limits.databaseBytes;
    } else if (name == kDocPrefix) {
      continue;  // the folder itself
    } else if (name.rfind(kDocPrefix, 0) == 0 &&
               base::IsDocName(std::string_view(name).substr(std::strlen(kDocPrefix)))) {
      // The name without its prefix is kept because RestoreFrom joins it to the document folder;
      // names that IsDocName rejects fall through to the refusal below.
      out.docs.emplace_back(index, name.substr(std::strlen(kDocPrefix)));
    } else {
      return Refuse("不是本系统的备份文件(含有其他文件: " + name.substr(0, 80) + ")");
    }
    zip_stat_t st;
    // These sizes are the package's own claims and may be absent, so this is an early refusal;
    // Extract counts the real bytes against the same limits.
    if (zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      if (st.size > cap) return Refuse("含有超出大小上限的文件: " + name.substr(0, 80));
      stated += st.size;
      if (stated > limits.totalBytes) return Refuse("解压后的总大小超出上限");
    }
  }
  if (!haveDb) return Refuse("不是本系统的备份文件(没有数据库文件core.dll)");
  return out;
}

// Restores from the opened package `za` (see RestoreBackup).
base::Result<std::string> RestoreFrom(zip_t* za, const RestoreLimits& limits) {
  auto entries = ListEntries(za, limits);
  if (!entries.ok()) return entries.failure();

  if (auto st = EnsureDir(kBackupDir); !st.ok()) return st.failure();
  // `dbWork` takes the database as packed, `rebuilt` the one made from it; the latter is what gets
  // restored.
  const std::string dbWork = WorkPath(kBackupDir, "db");
  const std::string rebuilt = WorkPath(kBackupDir, "db");
  std::vector<std::string> docWork;
  // Captures `docWork` by reference, so it also removes files added after this point. Paths not
  // yet created do no harm, as RemoveQuietly ignores errors.
  auto failWith = [&](const base::Error& e) -> base::Error {
    RemoveQuietly(dbWork);
    RemoveQuietly(rebuilt);
    for (const auto& w : docWork) RemoveQuietly(w);
    return e;
  };
  // One budget serves the database and all documents: of a total of 100 bytes, a database of 60
  // leaves 40 for the documents together.
  uint64_t budget = limits.totalBytes;
  if (auto st = Extract(za, entries->db, kDbEntry, dbWork, limits.databaseBytes, &budget, kSqliteMagic);
      !st.ok()) {
    return failWith(st.failure());
  }
  if (!entries->docs.empty()) {
    if (auto st = EnsureDir(kDocDir); !st.ok()) return failWith(st.failure());
  }
  for (const auto& [index, name] : entries->docs) {
    // The path is noted before extraction so that a half-written file is removed on failure. Work
    // files sit in the document folder itself, which makes the later move a rename within one
    // directory.
    docWork.push_back(WorkPath(kDocDir, "docx"));
    if (auto st = Extract(za, index, name, docWork.back(), limits.documentBytes, &budget); !st.ok())
      return failWith(st.failure());
  }
  if (auto st = store::RebuildDatabase(dbWork, rebuilt); !st.ok()) {
    if (st.kind() == base::ErrorKind::kInvalidInput)
      return failWith(base::Err("备份中的" + st.error(), base::ErrorKind::kInvalidInput));
    return failWith(st.failure());
  }
  RemoveQuietly(dbWork);

  // Taken after the package has been unpacked and rebuilt, but before the live database or any
  // document is replaced. If this backup fails, the restore stops with the current state
  // untouched.
  auto before = TakeBackupLocked("恢复前备份");
  if (!before.ok()) return failWith(before.failure());
  logging::Infof("restore: current state kept as {}", *before);
  if (auto st = store::RestoreDatabase(rebuilt); !st.ok()) return failWith(st.failure());
  RemoveQuietly(rebuilt);
  for (size_t i = 0; i < entries->docs.size(); ++i) {
    const std::string& name = entries->docs[i].second;
    std::error_code ec;
    // Replaces a document of the same name; documents that the package lacks stay. The database
    // has already been switched, so a failed move is logged and the rest go on.
    std::filesystem::rename(U8(docWork[i]), U8(std::string(kDocDir) + "/" + name), ec);
    if (ec) {
      logging::Errorf("restore document {}: {}", name, ec.message());
      RemoveQuietly(docWork[i]);
    }
  }
  // The caller gets the backup of the state before the restore, which is the way back.
  return *before;
}

// Opens the package read from `src` (taken over, freed on failure).
base::Result<Zip> OpenPackage(zip_source_t* src) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  // On success the archive owns `src`; on failure ownership stays here, hence the free below.
  // ZIP_CHECKCONS adds consistency checks and refuses packages that fail them.
  zip_t* raw = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
  zip_error_fini(&zerr);
  if (raw == nullptr) {
    zip_source_free(src);
    return Refuse("不是有效的备份文件(无法作为zip读取)");
  }
  return Zip(raw);
}

}  // namespace

base::Result<std::string> TakeBackup(const std::string& stem) {
  std::lock_guard<std::mutex> lock(OneAtATime());
  return TakeBackupLocked(stem);
}

base::Result<std::vector<BackupInfo>> ListBackups() {
  std::vector<BackupInfo> out;
  std::error_code ec;
  // No backup folder yet means an empty list, not an error.
  if (!std::filesystem::exists(U8(kBackupDir), ec)) return out;
  for (std::filesystem::directory_iterator it(U8(kBackupDir), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = FromU8(it->path().filename());
    // RestoreListedBackup applies the same test to a name, so what is listed here can be chosen
    // there.
    if (!ExistingFile(kBackupDir, name, "zip")) continue;
    std::error_code sec;
    const auto size = it->file_size(sec);
    // A file whose size cannot be read is still listed, with size 0.
    out.push_back({name, sec ? 0 : static_cast<int64_t>(size)});
  }
  if (ec) return base::Err("list " + std::string(kBackupDir) + ": " + ec.message(), base::ErrorKind::kIo);
  // Names end in the time "_yyyyMMdd_HHmmss[_n]": sort by that part first.
  auto when = [](const std::string& n) {
    // Cuts at the first underscore: "a_20260102_030405" gives "20260102_030405". This relies on
    // stems without an underscore. The fixed-width digits make text order equal time order, and
    // the comparison below puts the newest first.
    const size_t at = n.find('_');
    return at == std::string::npos ? n : n.substr(at + 1);
  };
  std::sort(out.begin(), out.end(), [&](const BackupInfo& a, const BackupInfo& b) {
    return when(a.Name) != when(b.Name) ? when(a.Name) > when(b.Name) : a.Name > b.Name;
  });
  return out;
}

base::Result<std::string> RestoreBackup(const std::string& zipBytes, const RestoreLimits& limits) {
  std::lock_guard<std::mutex> lock(OneAtATime());
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The bytes are not copied, and the 0 tells libzip not to free them, so `zipBytes` must outlive
  // the archive; it does, as the restore finishes before this function returns.
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &zerr);
  zip_error_fini(&zerr);
  if (src == nullptr) return base::Err("zip source", base::ErrorKind::kIo);
  auto za = OpenPackage(src);
  if (!za.ok()) return za.failure();
  return RestoreFrom(za->get(), limits);
}

base::Result<std::string> RestoreListedBackup(const std::string& name, const RestoreLimits& limits) {
  auto path = ExistingFile(kBackupDir, name, "zip");
  if (!path) return Refuse("没有这个备份文件");
  std::lock_guard<std::mutex> lock(OneAtATime());
  std::FILE* f = platform::OpenFile(*path, "rb");
  if (f == nullptr) return base::Err("open " + *path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  zip_error_t zerr;
  zip_error_init(&zerr);
  // On success the source owns `f` and closes it when freed; on failure it must be closed here.
  zip_source_t* src = zip_source_filep_create(f, 0, -1, &zerr);
  zip_error_fini(&zerr);
  if (src == nullptr) {
    std::fclose(f);
    return base::Err("zip source " + *path, base::ErrorKind::kIo);
  }
  auto za = OpenPackage(src);
  if (!za.ok()) return za.failure();
  return RestoreFrom(za->get(), limits);
}

}  // namespace exporting
