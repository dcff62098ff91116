// Looks at Lotvane's main window from another process, as a user would see it:
// found by its caption, maximised, carrying a 128x128 big icon, the browser
// emulation value written. Prints one line per check and exits 1 when any
// fails. Usage: window_probe.exe [seconds to wait, default 90]
//               window_probe.exe --close   (asks the window to close)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && lstrcmpA(argv[1], "--close") == 0) {
    HWND hwnd = FindWindowW(nullptr, L"Lotvane");
    return hwnd != nullptr && PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 90;
  HWND hwnd = nullptr;
  for (int i = 0; i < seconds * 10 && hwnd == nullptr; ++i) {
    hwnd = FindWindowW(nullptr, L"Lotvane");
    if (hwnd == nullptr) Sleep(100);
  }
  Check(hwnd != nullptr, "a top-level window captioned \"Lotvane\" (found through the Unicode lookup)");
  if (hwnd == nullptr) return 1;
  // Maximising follows the first show; give it a moment.
  for (int i = 0; i < 50 && !IsZoomed(hwnd); ++i) Sleep(100);
  Check(IsZoomed(hwnd) != 0, "the window is maximised");

  // Icon handles do not cross processes under Wine: the window must carry a
  // big icon, and the executable's icon group 3 must hold the 128x128 picture
  // of 32 bits per pixel (the screenshot shows which icon is drawn).
  HICON icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
  std::printf(
      "     WM_GETICON from this process: %s\n",
      icon ? "a big icon" : "no handle (icons do not cross processes under Wine; the screenshot is checked)");
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t exe[MAX_PATH] = L"";
  DWORD n = MAX_PATH;
  HANDLE proc = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (proc) {
    QueryFullProcessImageNameW(proc, 0, exe, &n);
    CloseHandle(proc);
  }
  bool found = false;
  if (HMODULE mod = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    if (HRSRC res = FindResourceW(mod, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */)) {
      const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(mod, res)));
      const WORD count = dir ? *reinterpret_cast<const WORD*>(dir + 4) : 0;
      for (WORD i = 0; i < count; ++i) {
        const BYTE* e = dir + 6 + 14 * i;  // width, height, colours, reserved, planes, bits, ...
        const WORD bits = *reinterpret_cast<const WORD*>(e + 6);
        std::printf("     icon group 3, image %u: %ux%u, %u bits per pixel\n", i, e[0] ? e[0] : 256u,
                    e[1] ? e[1] : 256u, bits);
        if (e[0] == 128 && e[1] == 128 && bits == 32) found = true;
      }
    }
    FreeLibrary(mod);
  }
  Check(found, "the executable's icon group 3 holds a 128x128 image of 32 bits per pixel");

  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER,
                                  L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                                  L"FEATURE_BROWSER_EMULATION",
                                  L"Lotvane.exe", RRF_RT_REG_DWORD, nullptr, &value, &size);
  Check(rc == ERROR_SUCCESS && value == 11000, "FEATURE_BROWSER_EMULATION\\Lotvane.exe = 11000");

  RECT rc2{};
  GetClientRect(hwnd, &rc2);
  std::printf("     client area %ldx%ld\n", rc2.right - rc2.left, rc2.bottom - rc2.top);
  return failures ? 1 : 0;
}
