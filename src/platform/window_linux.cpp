// The window on Linux: a GTK 3 top-level window holding a WebKitGTK web view,
// plus the termination signals of headless mode. Everything GTK runs on the
// thread that calls RunWindow (the main thread).
//
// WebKitGTK's 4.1 API leaves the bubblewrap sandbox of the page processes off
// unless asked; it stays off, so the window also runs as root inside a
// container (where bubblewrap cannot start). The page comes from our own
// service on the loopback address.
#include "platform/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "log/log.h"
#include "platform/icon.h"
#include "platform/icon_linux.h"

namespace platform {

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Names the program towards the desktop (WM_CLASS) and WebKit's storage
// directories (~/.local/share/lotvane, ~/.cache/lotvane).
constexpr const char* kProgramName = "lotvane";
// The theme's icon for an application that has none of its own.
constexpr const char* kFallbackIconName = "application-x-executable";

// "context-menu": returning TRUE leaves the menu unshown.
gboolean SuppressContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// "web-process-terminated": the page's process crashed or ran out of memory;
// load the page again rather than leave the window blank, but not without end
// when the page brings its process down every time.
constexpr int kMaxReloads = 3;
int reloads = 0;  // main thread only

void ReloadAfterCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (reloads >= kMaxReloads) {
    logging::Errorf("the page's process ended (reason {}); given up after {} reloads",
                    static_cast<int>(reason), kMaxReloads);
    return;
  }
  ++reloads;
  logging::Errorf("the page's process ended (reason {}); reloading", static_cast<int>(reason));
  webkit_web_view_reload(view);
}

void SetProgramIcon(GtkWindow* window) {
  if (GdkPixbuf* icon = DecodeIcon(kProgramIcon, kProgramIconSize)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  } else {
    gtk_window_set_icon_name(window, kFallbackIconName);
  }
}

// The page keeps its login in session storage and the last draw in local
// storage (which must outlive the program), prints through window.print(),
// and writes into inline frames. WebKit's defaults allow all of this; they
// are spelt out so that a changed default cannot silently take one away.
GtkWidget* MakeWebView(const std::string& url) {
  // The page comes from memory over the loopback: a disk cache gains nothing
  // and could show an older program's front-end after an update.
  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-html5-local-storage", TRUE, "enable-developer-extras", FALSE,
      "enable-write-console-messages-to-stdout", FALSE, nullptr);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);

  g_signal_connect(view, "context-menu", G_CALLBACK(SuppressContextMenu), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(ReloadAfterCrash), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  return view;
}

}  // namespace

base::Status RunWindow(const WindowOptions& options) {
  g_set_prgname(kProgramName);
  g_set_application_name(options.title.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return base::Err(display != nullptr && *display != '\0'
                         ? "no desktop to show the window on: cannot open display " + std::string(display)
                         : std::string("no desktop to show the window on: DISPLAY is not set"));
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_default_size(win, options.width > 0 ? options.width : kDefaultWidth,
                              options.height > 0 ? options.height : kDefaultHeight);
  gtk_window_set_resizable(win, options.resizable);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  SetProgramIcon(win);

  // A GtkWindow holds one child, which it sizes to its whole client area.
  gtk_container_add(GTK_CONTAINER(window), MakeWebView(options.url));
  // Closing the window destroys it; its destruction ends the loop.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gtk_widget_show_all(window);
  gtk_window_maximize(win);
  gtk_main();
  return base::Status::Ok();
}

namespace {
sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void BlockTerminationSignals() {
  sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaitForTermination() {
  sigset_t set = TerminationSignals();
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace platform
