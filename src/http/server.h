// The local HTTP service: a listener, the route table (exact paths, every
// method reaching the same handler), the screening of each request before any
// of its body is read (Host, session, length), the redirect of unclean paths
// and the static handler behind every other path.
// Handlers run concurrently, one connection per pooled thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "http/login_guard.h"
#include "http/request.h"
#include "http/session.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace http {

using Handler = std::function<void(const Request&, Response&)>;

inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr int kListenPort = 8081;

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Adds an operation route. `needSession`: answer 401 without a valid session.
  // `failMsg`, when given, is the failure envelope's message should the
  // handler throw (the answer then has status 200, as any other failure of
  // the operation); otherwise such a request gets 500 "服务器内部错误".
  void Route(const std::string& path, Handler handler, bool needSession = true, std::string failMsg = {});
  // As Route, for a route that takes file uploads: the body of a POST is read
  // by the service, the first file into one block sized from Content-Length.
  // The library would grow it by doubling, copying and touching fresh memory
  // at every step (bench/README.md has the figures). The handler sees the
  // same request as on any other route.
  void RouteUpload(const std::string& path, Handler handler, bool needSession = true,
                   std::string failMsg = {});
  // Caps the body of a route's requests (`bytes`, below kMaxFormBody): a
  // request announcing more, or a body without Content-Length, is answered
  // before it is read (413 kTooLong, 411). For a route open without a session
  // that takes small reports (/clientInfo).
  void LimitBody(const std::string& path, size_t bytes);
  // The handler of "/" and of every path that is no operation.
  void SetStaticHandler(Handler handler);

  // Opens the listener; port 0 takes any free port. Returns the bound port.
  base::Result<int> Bind(const std::string& host, int port);
  // Serves on a thread of its own. `onAcceptFailure` runs when accepting
  // fails for good (not after Stop()).
  void Start(std::function<void(const std::string&)> onAcceptFailure);
  // Stops serving and joins the thread (and with it every worker, which can
  // take as long as an idle keep-alive connection lasts; tests only).
  void Stop();
  // The program's stop: the listener closes, so that no connection is taken,
  // no request is handled from then on (503), and it waits until no handler
  // runs or `budget` passes. Connections a browser keeps open idle are not
  // waited for: they hold nothing and end with the process. True when no
  // handler was left running.
  bool Quiesce(std::chrono::milliseconds budget);

  SessionTable& sessions() { return sessions_; }
  // The key the desktop window's page is started with (a parameter of its
  // address, which nothing else on the machine learns) and sends with its
  // login in the header X-Lotvane-Window: the window is the user, whom the
  // login brake never holds back.
  const std::string& windowKey() const { return window_key_; }
  LoginGuard& logins() { return logins_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }

  // Number of worker threads (sized for many keep-alive connections).
  static constexpr size_t kWorkers = 96;
  static constexpr int kListenBacklog = 1024;
  // Largest request body accepted (uploads included).
  static constexpr size_t kMaxBody = 128u * 1024 * 1024;
  // Largest request line (query string included) and urlencoded body, and the
  // largest body read from a request without a session (a login form). Past
  // it: 413 (414 for the request line) with the failure envelope kTooLong.
  static constexpr size_t kMaxFormBody = 1024u * 1024;

 private:
  void Dispatch(const httplib::Request& req, httplib::Response& res);
  // Marks the service stopping and closes the listener (once).
  void CloseListener();
  // False when the request says it comes from a page of another origin
  // (Sec-Fetch-Site other than same-origin or none, or a foreign Origin).
  bool FromOwnPage(const httplib::Request& req) const;
  // Runs before any of the body is read. True when handled: `res` is the answer.
  bool Screen(const httplib::Request& req, httplib::Response& res);

  struct OperationRoute {  // an operation's entry in the route table
    Handler handler;
    bool needSession;
    std::string failMsg;
    size_t maxBody = 0;  // 0: the general limits
  };
  std::unique_ptr<httplib::Server> svr_;
  std::unordered_map<std::string, OperationRoute> routes_;
  Handler static_;
  SessionTable sessions_;
  LoginGuard logins_;
  std::string window_key_ = NewSecret();
  std::string host_;
  int port_ = 0;
  std::intptr_t listen_socket_ = -1;  // a platform::SocketHandle
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listener_closed_{false};
  std::mutex busy_mu_;  // guards busy_ and, for Dispatch, the start of a stop
  std::condition_variable busy_cv_;
  int busy_ = 0;  // handlers running
};

// Message of the answer to a request line or body past kMaxFormBody.
inline constexpr const char* kTooLong = "提交的数据过长";

// True when `host` (a Host header) names this service: "127.0.0.1",
// "localhost" or "[::1]" with `port`. Letter case is ignored.
bool HostAllowed(std::string_view host, int port);

// The Location of the redirect to a cleaned path: the path percent-encoded
// but for its slashes and unreserved characters, so that it always stays on
// this host, then `rawQuery` ("?..." or empty) with every byte outside
// printable ASCII encoded.
std::string RedirectLocation(const std::string& cleanPath, const std::string& rawQuery);

// Cleans a request path the way the redirect needs it: "//" collapsed, "." and
// ".." resolved, a trailing slash kept. Returns the path unchanged when clean.
std::string CleanPath(const std::string& path);

// Binds 127.0.0.1:8081 and starts serving. On failure to listen writes a fatal
// line and ends the process with status 1. Returns "http://127.0.0.1:8081".
std::string startServer(Server& server);

}  // namespace http
