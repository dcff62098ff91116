// Lotvane: brings the parts up in order, then shows the window (or, with
// --headless, serves without one until SIGINT or SIGTERM).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/routes.h"
#include "http/server.h"
#include "log/log.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "store/schema.h"

namespace {

// Ends the process at once: the service's threads and open connections end with it.
[[noreturn]] void Exit(int status) {
  logging::Flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
  }
  // Before any thread exists, so that only the main thread takes these signals.
  if (headless) platform::BlockTerminationSignals();

  platform::KeepHeapSmall();  // an idle program gives back what an import took

  // The asset store's table is compiled in. The logger writes to standard
  // error until the day's file is open.
  logging::InitLog();

  if (auto st = store::PrepareDatabase(); !st.ok()) {
    std::fprintf(stderr, "failed to connect database\n");
    logging::Error(st.error());  // the store's text names the failure
    Exit(1);
  }

  logging::Info("Starting ....");
  static http::Server server;
  api::RegisterRoutes(server);
  const std::string url = http::startServer(server);

  if (headless) {
    std::printf("Lotvane is running: open %s in a browser (Ctrl+C to stop)\n", url.c_str());
    std::fflush(stdout);
    platform::WaitForTermination();
    logging::Info("Stopped");
    Exit(0);
  }

  platform::WindowOptions options;
  options.title = platform::kProductTitle;
  options.url = url;
  if (auto st = platform::RunWindow(options); !st.ok()) {
    logging::Error("cannot open the window: " + st.error());
    std::fprintf(stderr, "cannot open the window: %s (run with --headless and open %s)\n", st.error().c_str(),
                 url.c_str());
    Exit(1);
  }
  Exit(0);
}
