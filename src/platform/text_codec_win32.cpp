/*
 * Goes through UTF-16: Windows decodes the code page to wide characters, which Narrow turns into
 * UTF-8.
 */
#include "platform/text_codec.h"

#include <windows.h>

#include "platform/utf16_win32.h"

namespace platform {

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
  // MultiByteToWideChar fails on length 0, yet empty text is valid.
  if (gbk.empty()) return std::string();
  // The API takes an int length.
  if (gbk.size() > 0x7fffffff) return std::nullopt;
  const int size = static_cast<int>(gbk.size());
  const int wide = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), size, text.data(), wide);
  return Narrow(text);
}

}  // namespace platform
