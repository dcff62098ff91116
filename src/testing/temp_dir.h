// Test support: a fresh temporary working directory for a test, entered on
// construction and left (and removed) on destruction. Header-only; tests only.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

class TempWorkDir {
 public:
  TempWorkDir() {
    old_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "lotvane-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
    std::filesystem::current_path(path_);
  }
  ~TempWorkDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

}  // namespace testing_support
