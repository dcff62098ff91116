#include "log/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "log/dirs.h"
#include "platform/clock.h"

namespace logging {
namespace {

std::mutex g_mu;
std::FILE* g_out = nullptr;  // nullptr: standard error
bool g_fileFailed = false;   // the day's file could not be opened

constexpr auto kRetention = std::chrono::hours(2160);

bool IsBareChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) { len = 2; cp = c & 0x1F; }
  else if ((c >> 4) == 0xE) { len = 3; cp = c & 0x0F; }
  else if ((c >> 3) == 0x1E) { len = 4; cp = c & 0x07; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

}  // namespace

const char* LevelWord(Level level) {
  switch (level) {
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    case Level::Fatal: return "fatal";
  }
  return "info";
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t len = Utf8Len(s, i);
      if (len == 0) {
        out += fmt::format("\\x{:02x}", c);
        ++i;
      } else {
        out.append(s.substr(i, len));
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string QuoteValue(std::string_view value) {
  for (unsigned char c : value) {
    if (!IsBareChar(c)) return Quoted(value);
  }
  return std::string(value);
}

std::string Rfc3339Seconds(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const int64_t unix = floor<seconds>(when).time_since_epoch().count();
  const int32_t offset = platform::LocalUtcOffset(unix);
  const sys_seconds local{seconds(unix + offset)};
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss hms{local - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (offset == 0) return out + "Z";
  const int32_t a = offset < 0 ? -offset : offset;
  return out + fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
}

std::string FormatLine(std::chrono::system_clock::time_point when, Level level, std::string_view msg) {
  std::string line = "time=" + QuoteValue(Rfc3339Seconds(when)) + " level=" + LevelWord(level);
  if (!msg.empty()) line += " msg=" + QuoteValue(msg);
  line += '\n';
  return line;
}

void Write(Level level, std::string_view msg) {
  const std::string line = FormatLine(std::chrono::system_clock::now(), level, msg);
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_fileFailed) {
    std::fprintf(stderr, "Failed to write to log, %s\n", "log file is not open");
    return;
  }
  std::FILE* out = g_out ? g_out : stderr;
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fflush(out) != 0) {
    std::fprintf(stderr, "Failed to write to log, %s\n", std::strerror(errno));
  }
}

void Fatal(std::string_view msg) {
  Write(Level::Fatal, msg);
  std::fflush(nullptr);
  std::_Exit(1);
}

void SetOutput(std::FILE* out) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_out = out;
  g_fileFailed = false;
}

std::string DayFileName(std::chrono::system_clock::time_point when) {
  // The date part of the RFC 3339 local time.
  return "service-" + Rfc3339Seconds(when).substr(0, 10) + ".log";
}

void InitLog() {
  const std::string dir = CheckOrCreatePath("logs") ? "logs" : ".";
  const std::string path = dir + "/" + DayFileName(std::chrono::system_clock::now());
  std::FILE* f = std::fopen(path.c_str(), "a+");  // created with 0666 less the umask
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_out = f;
    g_fileFailed = (f == nullptr);
  }
  CleanOutDateLog();
}

void CleanOutDateLog(std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  const auto cutoff = now - kRetention;
  std::error_code ec;
  fs::directory_iterator it("logs", ec);
  if (ec) {
    Info("open logs: " + ec.message());
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code fec;
    if (it->is_directory(fec) || fec) continue;
    auto mtime = it->last_write_time(fec);
    if (fec) continue;
    const auto sysTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(mtime));
    if (sysTime >= cutoff) continue;
    const std::string path = "./logs/" + it->path().filename().string();
    Info("remove " + path + " ");
    std::error_code rec;
    if (!fs::remove(path, rec) || rec) {
      Error("Remove  Error remove " + path + ": " + (rec ? rec.message() : std::string("not removed")) + " ");
    }
  }
}

}  // namespace logging
