// Test support: a path from a UTF-8 text. A std::string given to
// std::filesystem directly is read in the system's narrow code page, which on
// Windows is not UTF-8 (code page 936 on a Chinese system). Header-only.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

inline std::filesystem::path U8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace testing_support
