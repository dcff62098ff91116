/*
 * Gets finished files into a directory under dated names without replacing any. The directory has
 * to exist first (EnsureDir), the content is written to a WorkPath, and Publish then claims a name
 * and moves the file onto it; KeepBytes runs these steps for bytes in memory. ExistingFile goes
 * the other way, from a requested name to a path. The only shared state is an atomic counter.
 */
#include "export/out_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/file_names.h"
#include "platform/files.h"
#include "base/datetime.h"

namespace exporting {
namespace {

// Names hold Chinese text in UTF-8. A path built from a plain char string would be read in the
// system code page on Windows, so the bytes are handed over as char8_t.
std::filesystem::path U8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Separates work files begun in the same second, also from different threads.
std::atomic<uint64_t> work_counter{0};

}  // namespace

std::string DatedName(const std::string& stem, const std::string& when, const std::string& ext, int attempt) {
  std::string name = stem + "_" + when;
  if (attempt > 1) name += "_" + std::to_string(attempt);
  return name + "." + ext;
}

std::string NowStamp() {
  const auto p = base::DateTime::Now().Local();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

std::string WorkPath(const std::string& dir, const std::string& ext) {
  return dir + "/.work-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(++work_counter) + "." +
         ext;
}

base::Status EnsureDir(const std::string& dir) {
  // A directory that already exists sets no error, so this can be called before each write.
  std::error_code ec;
  std::filesystem::create_directories(U8(dir), ec);
  if (ec) return base::Err("make directory " + dir + ": " + ec.message(), base::ErrorKind::kIo);
  return base::Status::Ok();
}

base::Result<std::string> Publish(const std::string& workPath, const std::string& dir,
                                  const std::string& stem, const std::string& ext) {
  std::error_code ec;
  // Taken once, so that all attempts share one time and differ only in their suffix.
  const std::string when = NowStamp();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string name = DatedName(stem, when, ext, attempt);
    const std::string path = dir + "/" + name;
    std::FILE* f = platform::CreateExclusive(path);
    if (f == nullptr) {
      // Only a taken name is worth another attempt; other errors, such as a missing directory,
      // would meet the next name too.
      if (errno == EEXIST) continue;
      break;
    }
    // Closed before the move, as Windows does not replace a file that is still open.
    std::fclose(f);
    // The name is ours now; the move replaces only the empty file just made.
    std::filesystem::rename(U8(workPath), U8(path), ec);
    if (ec) {
      // Otherwise the claimed name would stay behind as an empty file.
      std::filesystem::remove(U8(path), ec);
      break;
    }
    return name;
  }
  std::filesystem::remove(U8(workPath), ec);
  return base::Err("cannot name the file in " + dir, base::ErrorKind::kIo);
}

base::Result<std::string> KeepBytes(const std::string& dir, const std::string& stem, const std::string& ext,
                                    std::string_view bytes) {
  if (auto st = EnsureDir(dir); !st.ok()) return st.failure();
  const std::string work = WorkPath(dir, ext);
  std::FILE* f = platform::OpenFile(work, "wb");
  if (f == nullptr)
    return base::Err("cannot write " + work + ": " + std::strerror(errno), base::ErrorKind::kIo);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only in fclose, so a full disk can show up here first. It is
  // called before `written` is tested, which closes the file after a short write too.
  if (std::fclose(f) != 0 || !written) {
    std::error_code ec;
    std::filesystem::remove(U8(work), ec);
    return base::Err("cannot write " + work, base::ErrorKind::kIo);
  }
  return Publish(work, dir, stem, ext);
}

std::optional<std::string> ExistingFile(const std::string& dir, const std::string& name,
                                        const std::string& ext) {
  // Wants at least one character before the dot: for "zip" a name of 4 bytes or fewer is refused.
  // This also keeps the subtraction below from wrapping around.
  if (name.size() <= ext.size() + 1 || !base::IsPlainFileName(name) || name.find("..") != std::string::npos)
    return std::nullopt;
  if (name.compare(name.size() - ext.size() - 1, std::string::npos, "." + ext) != 0) return std::nullopt;
  const std::string path = dir + "/" + name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(U8(path), ec)) return std::nullopt;
  return path;
}

}  // namespace exporting
