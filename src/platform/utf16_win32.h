// UTF-8 <-> UTF-16 for the wide Windows API. Windows only; any thread.
#pragma once

#include <string>

namespace platform {

// Invalid UTF-8 gives an empty text.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The text of a Windows error code, in UTF-8, without the trailing line end.
std::string ErrorText(unsigned long code);

}  // namespace platform
