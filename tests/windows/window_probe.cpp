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

  HICON icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
  ICONINFO info{};
  BITMAP bm{};
  const bool got = icon != nullptr && GetIconInfo(icon, &info) && GetObjectW(info.hbmColor, sizeof bm, &bm) > 0;
  std::printf("     big icon %dx%d, %d bits per pixel\n", got ? bm.bmWidth : 0, got ? bm.bmHeight : 0,
              got ? bm.bmBitsPixel : 0);
  Check(got && bm.bmWidth == 128 && bm.bmHeight == 128, "the big icon is resource 3's 128x128 picture");
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);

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
