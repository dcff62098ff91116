// Test support: a fresh temporary working directory for a test, entered on
// construction and left (and removed) on destruction. Header-only; tests only.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace testing_support {

class TempWorkDir {
 public:
  TempWorkDir() {
    old_ = std::filesystem::current_path();
    // A fresh name: create_directory reports false when the name is taken.
    std::random_device rd;
    std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = base / ("lotvane-test-" + std::to_string(rng() % 1000000000000ULL));
      std::error_code ec;
      if (std::filesystem::create_directory(path_, ec)) break;
    }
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
