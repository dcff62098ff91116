// The window on Windows: a plain top-level window hosting the system's HTML
// control (the WebBrowser OLE object) as an in-place active object, and the
// console of headless mode. Everything here runs on the thread that calls
// RunWindow (the main thread), which owns the single-threaded OLE apartment.
#include "platform/window.h"

#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "log/log.h"
#include "platform/utf16_win32.h"

namespace platform {

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// The icon group compiled into the executable (resources/lotvane.rc).
constexpr int kIconResource = 3;
constexpr const wchar_t* kWindowClass = L"LotvaneMainWindow";
constexpr const wchar_t* kEmulationKey =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
// IE 11 in its standards mode.
constexpr DWORD kEmulationValue = 11000;

// The control's container: client site, in-place site and frame, and the
// document host's UI handler (no context menu, no 3-D border). One object,
// owned by RunWindow's frame; its reference count only tracks the control's
// holds on it.
class Host final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IDocHostUIHandler {
 public:
  explicit Host(HWND hwnd) : hwnd_(hwnd) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (riid == IID_IDocHostUIHandler) {
      *out = static_cast<IDocHostUIHandler*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** c) override {
    *c = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* w) override {
    *w = hwnd_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *doc = nullptr;
    GetClientRect(hwnd_, pos);
    GetClientRect(hwnd_, clip);
    info->fMDIApp = FALSE;
    info->hwndFrame = hwnd_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow, IOleInPlaceFrame: no menus, tool bars or status line.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return S_OK;  // handled: no menu is shown
  }
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
    info->cbSize = sizeof(DOCHOSTUIINFO);
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                   IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** d) override {
    *d = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = nullptr;
    return S_FALSE;
  }

 private:
  HWND hwnd_;
  ULONG refs_ = 1;
};

// The control's interfaces, for the window procedure and the message loop.
IOleObject* g_object = nullptr;               // main thread only
IOleInPlaceActiveObject* g_active = nullptr;  // main thread only

// The control fills the client area whenever it changes.
void FitControl(HWND hwnd) {
  if (g_object == nullptr) return;
  IOleInPlaceObject* inplace = nullptr;
  if (SUCCEEDED(g_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inplace)))) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    inplace->SetObjectRects(&rc, &rc);
    inplace->Release();
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      FitControl(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

std::wstring ExecutableFileName() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (n == 0 || n >= std::size(path)) return std::wstring();
  std::wstring full(path, n);
  const size_t slash = full.find_last_of(L"\\/");
  return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

// The emulation value for this executable's name, at every start.
base::Status WriteBrowserEmulation() {
  const std::wstring exe = ExecutableFileName();
  if (exe.empty()) return base::Err("cannot read the executable's name: " + ErrorText(GetLastError()));
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return base::Err("cannot open the browser emulation key: " + ErrorText(rc));
  const DWORD value = kEmulationValue;
  rc = RegSetValueExW(key, exe.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return base::Err("cannot write the browser emulation value: " + ErrorText(rc));
  return base::Status::Ok();
}

// A window whose client area is width x height, centred on the work area.
HWND CreateMainWindow(HINSTANCE inst, const WindowOptions& options) {
  const int width = options.width > 0 ? options.width : kDefaultWidth;
  const int height = options.height > 0 ? options.height : kDefaultHeight;
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!options.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  RECT rc{0, 0, width, height};
  AdjustWindowRectEx(&rc, style, FALSE, 0);
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + ((work.right - work.left) - w) / 2;
  const int y = work.top + ((work.bottom - work.top) - h) / 2;
  return CreateWindowExW(0, kWindowClass, Widen(options.title).c_str(), style, x, y, w, h, nullptr, nullptr,
                         inst, nullptr);
}

void SetProgramIcon(HINSTANCE inst, HWND hwnd) {
  HICON icon = inst ? LoadIconW(inst, MAKEINTRESOURCEW(kIconResource)) : nullptr;
  if (icon == nullptr) icon = LoadIconW(nullptr, IDI_APPLICATION);
  if (icon == nullptr) {
    logging::Error("LoadIcon ERROR");
    return;
  }
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// Places the WebBrowser control in `hwnd` and starts navigating it.
base::Status EmbedBrowser(HWND hwnd, Host* host, const std::string& url) {
  HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IOleObject, reinterpret_cast<void**>(&g_object));
  if (FAILED(hr)) return base::Err("cannot create the HTML control: " + ErrorText(static_cast<DWORD>(hr)));
  hr = g_object->SetClientSite(host);
  if (FAILED(hr)) return base::Err("cannot host the HTML control: " + ErrorText(static_cast<DWORD>(hr)));
  OleSetContainedObject(g_object, TRUE);
  RECT rc;
  GetClientRect(hwnd, &rc);
  hr = g_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, host, 0, hwnd, &rc);
  if (FAILED(hr)) return base::Err("cannot activate the HTML control: " + ErrorText(static_cast<DWORD>(hr)));
  g_object->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&g_active));

  IWebBrowser2* browser = nullptr;
  hr = g_object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
  if (FAILED(hr))
    return base::Err("the HTML control has no browser interface: " + ErrorText(static_cast<DWORD>(hr)));
  FitControl(hwnd);
  BSTR address = SysAllocString(Widen(url).c_str());
  VARIANT empty;
  VariantInit(&empty);
  hr = browser->Navigate(address, &empty, &empty, &empty, &empty);
  SysFreeString(address);
  browser->Release();
  if (FAILED(hr)) return base::Err("cannot navigate to " + url + ": " + ErrorText(static_cast<DWORD>(hr)));
  return base::Status::Ok();
}

void ReleaseBrowser() {
  if (g_active) {
    g_active->Release();
    g_active = nullptr;
  }
  if (g_object) {
    g_object->Close(OLECLOSE_NOSAVE);
    g_object->SetClientSite(nullptr);
    g_object->Release();
    g_object = nullptr;
  }
}

// Key and command messages go to the control first (tab order, copy and
// paste); what it handles goes no further.
int RunMessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) break;
    const bool keyOrCommand = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
                              msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP ||
                              msg.message == WM_COMMAND;
    if (keyOrCommand && g_active && g_active->TranslateAccelerator(&msg) == S_OK) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

base::Status RunWindow(const WindowOptions& options) {
  const HRESULT ole = OleInitialize(nullptr);
  if (FAILED(ole)) return base::Err("cannot initialise OLE: " + ErrorText(static_cast<DWORD>(ole)));
  struct OleEnd {
    ~OleEnd() { OleUninitialize(); }
  } oleEnd;

  if (auto st = WriteBrowserEmulation(); !st.ok()) return st;

  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (inst == nullptr) logging::Error("GetModuleHandle ERROR");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc))
    return base::Err("cannot register the window class: " + ErrorText(GetLastError()));

  HWND hwnd = CreateMainWindow(inst, options);
  if (hwnd == nullptr) return base::Err("cannot create the window: " + ErrorText(GetLastError()));
  // Shown at its created size first, then maximised once it is complete.
  ShowWindow(hwnd, SW_SHOWNORMAL);
  Host host(hwnd);
  if (auto st = EmbedBrowser(hwnd, &host, options.url); !st.ok()) {
    ReleaseBrowser();
    DestroyWindow(hwnd);
    return st;
  }
  // The caption goes through the Unicode interface: right under any code page.
  SetWindowTextW(hwnd, Widen(options.title).c_str());
  SetProgramIcon(inst, hwnd);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  UpdateWindow(hwnd);

  RunMessageLoop();
  ReleaseBrowser();
  return base::Status::Ok();
}

// Headless mode ----------------------------------------------------------------

namespace {

HANDLE g_stop = nullptr;
constexpr const wchar_t* kHeadlessClass = L"LotvaneHeadless";

// A hidden top-level window: a GUI program learns of the session's end, and
// of a polite `taskkill`, only through messages to its top-level windows.
LRESULT CALLBACK HeadlessProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
    case WM_ENDSESSION:
      if (msg == WM_CLOSE || wp) SetEvent(g_stop);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// `ready` is set once the window exists (or could not be made).
DWORD WINAPI HeadlessWindowThread(LPVOID ready) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HeadlessProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHeadlessClass;
  RegisterClassExW(&wc);
  // Never shown; WS_EX_TOOLWINDOW keeps it off the task bar.
  const HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kHeadlessClass, L"Lotvane (headless)", WS_OVERLAPPED, 0,
                                    0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  SetEvent(static_cast<HANDLE>(ready));
  if (!hwnd) return 1;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

// Ctrl+C, Ctrl+Break, closing the console, `taskkill` without /F and the end
// of the session end a headless run as SIGINT and SIGTERM do on Linux. For a close, log-off or shutdown the
// system ends the process once the handler returns, so the handler waits for main to exit.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  SetEvent(g_stop);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);
  return TRUE;
}

bool HasHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

// A GUI executable starts without standard output: when its caller gave it
// none, the console it was started from is attached, or a new one made, so
// that the headless messages are seen.
void BlockTerminationSignals() {
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const bool out = HasHandle(STD_OUTPUT_HANDLE);
  const bool err = HasHandle(STD_ERROR_HANDLE);
  if ((!out || !err) && (AttachConsole(ATTACH_PARENT_PROCESS) || AllocConsole())) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // The hidden window must exist before the service listens: a `taskkill`
  // that comes earlier finds no window of ours and the request is lost.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (HANDLE t = CreateThread(nullptr, 0, HeadlessWindowThread, ready, 0, nullptr)) {
    // Kept open when the wait gave up: the thread still sets it later.
    if (WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0) CloseHandle(ready);
    CloseHandle(t);
  } else {
    CloseHandle(ready);
  }
}

void WaitForTermination() {
  if (g_stop) WaitForSingleObject(g_stop, INFINITE);
}

}  // namespace platform
