// OpenDocument on Windows: the shell's "open" verb on the document's absolute
// UTF-16 path, with COM initialised on the calling thread as the shell needs.
#include "platform/open_document.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <filesystem>
#include <system_error>

#include "platform/utf16_win32.h"

namespace platform {

base::Status OpenDocument(const std::string& path) {
  namespace fs = std::filesystem;
  const std::wstring wpath = Widen(path);
  std::error_code ec;
  if (path.empty() || wpath.empty() || !fs::is_regular_file(fs::path(wpath), ec)) {
    return base::Err("no such document: " + path);
  }
  const fs::path absolute = fs::absolute(fs::path(wpath), ec);
  if (ec) return base::Err("cannot resolve " + path + ": " + ec.message());
  const std::wstring file = absolute.wstring();

  // The thread may already have COM in another mode (S_FALSE and
  // RPC_E_CHANGED_MODE): it is used as it is, and released only when taken here.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Wait for the shell to hand the file over (NOASYNC), and report a failure
  // here rather than in a dialog.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL ok = ShellExecuteExW(&info);
  const DWORD err = ok ? 0 : GetLastError();
  if (SUCCEEDED(init)) CoUninitialize();
  if (!ok) return base::Err("cannot open " + Narrow(file) + ": " + ErrorText(err));
  return base::Status::Ok();
}

}  // namespace platform
