// Test support: sends the service log to a temporary file for the lifetime of
// the object, so that a test can read back the lines it caused. Tests only.
#pragma once

#include <cstdio>
#include <string>

#include "log/log.h"

namespace testing_support {

class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()) { logging::SetOutput(file_); }
  ~LogCapture() {
    logging::SetOutput(nullptr);
    if (file_) std::fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything logged so far.
  std::string Text() const {
    std::string out;
    if (!file_) return out;
    std::fflush(file_);
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace testing_support
