#include "platform/process.h"

#include <windows.h>

#include <cstdlib>

#include "platform/utf16_win32.h"

namespace platform {

namespace {

// One argument quoted as the C runtime's command-line parser reads it back.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

base::Result<int> RunProgram(const std::string& program, const std::vector<std::string>& args) {
  const std::wstring exe = Widen(program);
  std::wstring line = Quote(exe);
  for (const std::string& a : args) line += L" " + Quote(Widen(a));

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &si, &pi);
  const DWORD err = ok ? 0 : GetLastError();
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) return base::Err("cannot start " + program + ": " + ErrorText(err));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

std::string ExecutablePath() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? Narrow(std::wstring(buf, n)) : std::string();
}

void EndProcess(int status) {
  // ExitProcess (and so exit and _exit) ends the other threads wherever they
  // are, then runs every DLL's detach code under the loader lock; a detach that
  // waits for something an ended thread held never returns. Ending the process
  // outright skips that.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

void SetEnv(const std::string& name, const std::string& value) {
  _wputenv_s(Widen(name).c_str(), Widen(value).c_str());
}
void UnsetEnv(const std::string& name) { _wputenv_s(Widen(name).c_str(), L""); }

}  // namespace platform
