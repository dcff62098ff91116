// Text in the Chinese Windows code page (GBK, code page 936, what Notepad
// saves as "ANSI" on a Chinese Windows) read as UTF-8. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// nullopt when `gbk` is not valid text in that code page.
std::optional<std::string> GbkToUtf8(std::string_view gbk);

}  // namespace platform
