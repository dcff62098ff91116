// The service log: one shared logger writing key=value lines, one per call,
// in the order of the calls, each formatted and queued under the logger's own
// lock (safe from any thread). A thread that logs many lines in a row (an
// import) opens a Batch, so that its lines go out in blocks instead of one
// write each.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace logging {

enum class Level { Info, Error, Fatal };

const char* LevelWord(Level level);

// A text in double quotes with escapes, as the %q placeholder writes it.
std::string Quoted(std::string_view text);

// One whole line (with its trailing line feed) for a message logged at `when`.
std::string FormatLine(std::chrono::system_clock::time_point when, Level level, std::string_view msg);

// RFC 3339 local time with seconds and zone offset ("Z" when the offset is 0).
std::string Rfc3339Seconds(std::chrono::system_clock::time_point when);

void Write(Level level, std::string_view msg);
inline void Info(std::string_view msg) { Write(Level::Info, msg); }
inline void Error(std::string_view msg) { Write(Level::Error, msg); }
// Writes the line, then ends the process with exit status 1.
[[noreturn]] void Fatal(std::string_view msg);

template <class... A>
void Infof(fmt::format_string<A...> f, A&&... a) {
  Info(fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Errorf(fmt::format_string<A...> f, A&&... a) {
  Error(fmt::format(f, std::forward<A>(a)...));
}

// While a Batch lives, the lines that its thread logs may wait in the
// logger's queue until they pass kFlushBytes or the first of them is
// kFlushDelay old, and are written when the batch ends. The queue keeps the
// order of the calls: a line of any thread outside a batch writes everything
// logged before it, then itself. A fatal line and Flush write the queue.
// Batches nest: only the end of the outermost one writes.
class Batch {
 public:
  static constexpr size_t kFlushBytes = 64u << 10;
  static constexpr std::chrono::milliseconds kFlushDelay{50};
  Batch();
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  // Writes the lines queued so far.
  void Flush();
};

// Writes every queued line (before the process ends at once).
void Flush();

// Points the logger at an already opened stream (nullptr: standard error).
// The logger does not take ownership. Used by start-up and by tests.
void SetOutput(std::FILE* out);

// Chooses and opens the day's file ("logs/service-YYYY-MM-DD.log", or in "."
// when "logs" cannot be made), moves the output there, then cleans old files.
void InitLog();

// Removes files in "logs" last modified more than 90 days before `now`.
void CleanOutDateLog(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Name of the day's file for the local date of `when`: "service-2019-05-10.log".
std::string DayFileName(std::chrono::system_clock::time_point when);

}  // namespace logging
