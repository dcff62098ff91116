// Lotvane: brings the parts up in order, then shows the window (or, with
// --headless, serves without one until SIGINT or SIGTERM).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "api/routes.h"
#include "http/server.h"
#include "log/log.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/window.h"
#include "store/database.h"
#include "store/schema.h"

namespace {

// How long handlers still running at a stop are waited for, and how long the
// whole stop may take before the process ends itself.
constexpr std::chrono::seconds kHandlerBudget{4};
constexpr std::chrono::seconds kStopBudget{6};

// The orderly end: the service stops taking connections and requests and the
// handlers still running finish, the kept database handles close, the log is
// flushed, and the process ends outright, which ends the service's threads
// and closes their sockets. A watch thread bounds it: whatever is still not
// done after kStopBudget is named in the log and the process ends with
// `status` all the same.
[[noreturn]] void StopAndExit(http::Server& server, int status) {
  static std::atomic<const char*> step{"the requests being handled"};
  static std::mutex mu;
  static std::condition_variable done_cv;
  static bool done = false;
  std::thread([status] {
    std::unique_lock<std::mutex> lock(mu);
    if (done_cv.wait_for(lock, kStopBudget, [] { return done; })) return;
    logging::Errorf("exit: not done {} s after the stop request, still waiting for {}; ending the process",
                    kStopBudget.count(), step.load());
    logging::Flush();
    std::fflush(nullptr);
    platform::EndProcess(status);
  }).detach();

  if (!server.Quiesce(kHandlerBudget)) {
    logging::Errorf("exit: a request was still being handled {} s after the stop request; it is not finished",
                    kHandlerBudget.count());
  }
  step = "the database";
  store::CloseIdleHandles();
  step = "the log";
  logging::Info("Stopped");
  logging::Flush();
  std::fflush(nullptr);
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  done_cv.notify_all();
  platform::EndProcess(status);
}

// Ends the process at once, before the service runs.
[[noreturn]] void ExitEarly(int status) {
  logging::Flush();
  std::fflush(nullptr);
  platform::EndProcess(status);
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
    ExitEarly(1);
  }

  logging::Info("Starting ....");
  static http::Server server;
  api::RegisterRoutes(server);
  const std::string url = http::startServer(server);

  if (headless) {
    std::printf("Lotvane is running: open %s in a browser (Ctrl+C to stop)\n", url.c_str());
    std::fflush(stdout);
    platform::WaitForTermination();
    StopAndExit(server, 0);
  }

  platform::WindowOptions options;
  options.title = platform::kProductTitle;
  options.url = url + "/?w=" + server.windowKey();
  if (auto st = platform::RunWindow(options); !st.ok()) {
    logging::Error("cannot open the window: " + st.error());
    std::fprintf(stderr, "cannot open the window: %s (run with --headless and open %s)\n", st.error().c_str(),
                 url.c_str());
    StopAndExit(server, 1);
  }
  StopAndExit(server, 0);
}
