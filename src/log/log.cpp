#include "log/log.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/strings.h"
#include "log/dirs.h"
#include "platform/clock.h"

namespace logging {
namespace {

std::mutex g_mu;
std::FILE* g_out = nullptr;  // nullptr: standard error
bool g_fileFailed = false;   // the day's file could not be opened

constexpr auto kRetention = std::chrono::hours(2160);

bool IsBareChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

// Characters that viewers take as the end of a line, or that are control
// characters like the ASCII ones: C1 controls (NEL among them), U+2028 and
// U+2029. They are escaped like the ASCII controls.
// The same for the marks that turn the direction of the text around
// (U+202E shows a line's end before its beginning): a reader of the log must
// see what was written, in the order it was written.
bool BreaksLines(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C;
}

// The longest message a line carries: what a request sends is logged, and a
// request may be a mebibyte long.
constexpr size_t kMaxMessageBytes = 16u << 10;

// `msg` cut to kMaxMessageBytes at a character's start, with what was cut.
std::string_view Capped(std::string_view msg, std::string& note) {
  if (msg.size() <= kMaxMessageBytes) return msg;
  size_t end = kMaxMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(msg[end]) & 0xC0) == 0x80) --end;
  note = fmt::format(" ...({} bytes cut)", msg.size() - end);
  return msg.substr(0, end);
}

}  // namespace

const char* LevelWord(Level level) {
  switch (level) {
    case Level::Info:
      return "info";
    case Level::Error:
      return "error";
    case Level::Fatal:
      return "fatal";
  }
  return "info";
}

namespace {

// Appends `s` in double quotes with escapes; runs of plain bytes are copied whole.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    for (;;) {
      if (run == s.size()) break;
      const unsigned char c = static_cast<unsigned char>(s[run]);
      if (c >= 0x80) {
        char32_t cp;
        const size_t len = base::DecodeUtf8(s, run, &cp);
        if (len == 0 || BreaksLines(cp)) break;
        run += len;
        continue;
      }
      if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      char32_t cp;
      if (const size_t len = base::DecodeUtf8(s, i, &cp); len != 0) {  // a C1 control, U+2028 or U+2029
        out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
        i += len;
        continue;
      }
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        out += fmt::format("\\x{:02x}", c);  // control byte or invalid UTF-8
    }
    ++i;
  }
  out += '"';
}

// The value rule of a line: bare when it only holds ASCII letters, digits and
// - . _ / @ ^ +; otherwise double-quoted with escapes.
void AppendValue(std::string& out, std::string_view value) {
  for (unsigned char c : value) {
    if (!IsBareChar(c)) return AppendQuoted(out, value);
  }
  out.append(value);
}

}  // namespace

std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s);
  return out;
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

namespace {

// Depth of this thread's open batches.
thread_local int t_batchDepth = 0;

// Lines logged inside a batch that are not written yet, in the order of the
// calls (under g_mu), and when the first of them was logged.
std::string g_pending;
std::chrono::steady_clock::time_point g_pendingSince;

// "time=... level=" for the second of `when`; kept per thread, as most lines
// of a busy thread fall into the second of the line before. In plain storage:
// the Windows runtime can crash when a thread ends holding a thread_local
// with a destructor of its own, and every request thread logs.
std::string_view TimePrefix(std::chrono::system_clock::time_point when) {
  struct Cache {
    int64_t second = INT64_MIN;
    size_t size = 0;
    char text[64] = {};
  };
  thread_local Cache cache;
  const int64_t now = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
  if (now != cache.second) {
    std::string prefix = "time=";
    AppendValue(prefix, Rfc3339Seconds(when));
    prefix += " level=";
    if (prefix.size() > sizeof cache.text) return {};  // never: a time is 25 characters
    std::memcpy(cache.text, prefix.data(), prefix.size());
    cache.size = prefix.size();
    cache.second = now;
  }
  return {cache.text, cache.size};
}

void AppendLine(std::string& out, std::chrono::system_clock::time_point when, Level level,
                std::string_view msg) {
  out += TimePrefix(when);
  out += LevelWord(level);
  if (!msg.empty()) {
    out += " msg=";
    std::string note;
    const std::string_view kept = Capped(msg, note);
    AppendValue(out, note.empty() ? kept : std::string(kept) + note);
  }
  out += '\n';
}

// Writes `text` (whole lines) to the output. REQUIRES: g_mu held.
void WriteOutLocked(std::string_view text) {
  if (text.empty()) return;
  if (g_fileFailed) {
    std::fprintf(stderr, "Failed to write to log, %s\n", "log file is not open");
    return;
  }
  std::FILE* out = g_out ? g_out : stderr;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(stderr, "Failed to write to log, %s\n", std::strerror(errno));
  }
}

// REQUIRES: g_mu held.
void FlushPendingLocked() {
  WriteOutLocked(g_pending);
  g_pending.clear();
}

}  // namespace

std::string FormatLine(std::chrono::system_clock::time_point when, Level level, std::string_view msg) {
  std::string line;
  AppendLine(line, when, level, msg);
  return line;
}

void Write(Level level, std::string_view msg) {
  const auto now = std::chrono::system_clock::now();
  std::string line;
  AppendLine(line, now, level, msg);
  std::lock_guard<std::mutex> lock(g_mu);
  if (t_batchDepth == 0) {
    FlushPendingLocked();  // what was logged before this line goes first
    WriteOutLocked(line);
    return;
  }
  const auto tick = std::chrono::steady_clock::now();
  if (g_pending.empty()) g_pendingSince = tick;
  g_pending += line;
  if (g_pending.size() >= Batch::kFlushBytes || tick - g_pendingSince >= Batch::kFlushDelay)
    FlushPendingLocked();
}

void Flush() {
  std::lock_guard<std::mutex> lock(g_mu);
  FlushPendingLocked();
}

void Fatal(std::string_view msg) {
  Write(Level::Fatal, msg);
  Flush();
  std::fflush(nullptr);
  std::_Exit(1);
}

Batch::Batch() { ++t_batchDepth; }

Batch::~Batch() {
  if (--t_batchDepth == 0) Flush();
}

void Batch::Flush() { logging::Flush(); }

void SetOutput(std::FILE* out) {
  std::lock_guard<std::mutex> lock(g_mu);
  FlushPendingLocked();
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
  // Binary: lines end in "\n" on every system. Created with 0666 less the umask.
  std::FILE* f = std::fopen(path.c_str(), "a+b");
  {
    std::lock_guard<std::mutex> lock(g_mu);
    FlushPendingLocked();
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
    const auto sysTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(mtime));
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
