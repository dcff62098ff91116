#include "http/server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "base/strings.h"
#include "http/envelope.h"
#include "log/log.h"
#include "platform/socket.h"

namespace http {

static_assert(Server::kMaxFormBody == CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH &&
                  Server::kMaxFormBody == CPPHTTPLIB_REQUEST_URI_MAX_LENGTH,
              "the HTTP layer's limits are set in cmake/Httplib.cmake");

namespace {
constexpr const char* kNoSession = "未登录或登录已失效，请重新登录";
}  // namespace

Server::Server() : svr_(std::make_unique<httplib::Server>()) {
  svr_->set_tcp_nodelay(true);
  // The library's default (SO_REUSEPORT) would let a second copy of the
  // program listen on the same port; only address reuse is wanted.
  svr_->set_socket_options([this](socket_t sock) {
    platform::SetListenOptions(static_cast<platform::SocketHandle>(sock));
    listen_socket_ = static_cast<platform::SocketHandle>(sock);
  });
  svr_->set_keep_alive_max_count(100000);
  svr_->set_keep_alive_timeout(30);
  // A client that sends nothing for 10 s in the middle of a request loses
  // its connection (and the header block as a whole has 10 s, see
  // cmake/httplib.patch), so slow senders cannot keep workers for long.
  svr_->set_read_timeout(10, 0);
  // Connections idle or still sending a head hold at most three workers in
  // four: one more cuts the one waiting longest, and the page's requests
  // (sent whole at once) find a worker however many slow senders there are.
  // Room for many kept-alive clients that are between requests, which are
  // cut only past the limit.
  svr_->set_head_wait_limit(kWorkers * 3 / 4);
  svr_->set_write_timeout(30, 0);
  svr_->set_payload_max_length(kMaxBody);
  svr_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };

  // Every method reaches the one dispatcher.
  auto all = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
  svr_->Get(".*", all);
  svr_->Post(".*", all);
  svr_->Put(".*", all);
  svr_->Delete(".*", all);
  svr_->Options(".*", all);
  svr_->Patch(".*", all);

  // No page of another origin may frame this one or read its answers.
  svr_->set_default_headers({{"X-Frame-Options", "DENY"},
                             {"Content-Security-Policy", "frame-ancestors 'none'"},
                             {"X-Content-Type-Options", "nosniff"}});
  // A client that waits for "100 Continue" before sending its body is
  // screened first, so that a refused request is never invited to send it.
  svr_->set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Screen(req, res) ? res.status : 100;
  });

  // Every request is screened from its request line and headers before any
  // of its body is read.
  svr_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Screen(req, res) ? httplib::Server::HandlerResponse::Handled
                            : httplib::Server::HandlerResponse::Unhandled;
  });

  // A handler that throws affects only its own request.
  svr_->set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        logging::Error("request " + req.path + " failed: " + what);
        Response answer(res);
        if (auto route = routes_.find(req.path); route != routes_.end() && !route->second.failMsg.empty()) {
          renderFail(answer, route->second.failMsg);
          res.status = 200;
          return;
        }
        renderFail(answer, "服务器内部错误");
        res.status = 500;
      });

  // Errors the library answers by itself (bad request, body too large, ...)
  // get the failure envelope; answers a handler already wrote are left alone.
  svr_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || res.has_header("Content-Type") || res.status == 404) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        const int status = res.status;
        const char* msg = "请求无效";
        if (status == 414) msg = kTooLong;
        // 413: a body past kMaxBody, or an urlencoded one past kMaxFormBody.
        if (status == 413)
          msg = req.get_header_value<uint64_t>("Content-Length") > kMaxBody ? "请求内容过大" : kTooLong;
        Response answer(res);
        renderFail(answer, msg);
        res.status = status;
        return httplib::Server::HandlerResponse::Handled;
      }));
}

Server::~Server() { Stop(); }

void Server::Route(const std::string& path, Handler handler, bool needSession, std::string failMsg) {
  routes_[path] = OperationRoute{std::move(handler), needSession, std::move(failMsg)};
}

void Server::LimitBody(const std::string& path, size_t bytes) { routes_.at(path).maxBody = bytes; }

namespace {

// A pattern that matches `path` and nothing else.
std::string ExactPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Reads the body of `req` into `form` (a copy of the request) as the library
// would for any route: the fields of a multipart form into files, any other
// body into body, urlencoded parameters into params. False when reading
// failed; the library has then set the answer's status.
bool ReadBody(const httplib::Request& req, const httplib::ContentReader& read, httplib::Request& form) {
  if (!req.is_multipart_form_data()) {
    if (!read([&](const char* data, size_t n) {
          form.body.append(data, n);
          return true;
        })) {
      return false;
    }
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::detail::parse_query_text(form.body, form.params);
    }
    return true;
  }
  // The first file gets room for the whole body at once; a file is most of
  // an upload's body, and the library has already checked its length.
  size_t room = req.get_header_value<uint64_t>("Content-Length");
  httplib::MultipartFormDataMap::iterator field;
  return read(
      [&](const httplib::MultipartFormData& header) {
        field = form.files.emplace(header.name, header);
        if (!header.filename.empty() && room > 0) {
          field->second.content.reserve(room);
          room = 0;
        }
        return true;
      },
      [&](const char* data, size_t n) {
        field->second.content.append(data, n);
        return true;
      });
}

}  // namespace

void Server::RouteUpload(const std::string& path, Handler handler, bool needSession, std::string failMsg) {
  Route(path, std::move(handler), needSession, std::move(failMsg));
  svr_->Post(ExactPattern(path),
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
               httplib::Request form = req;
               if (!ReadBody(req, read, form)) return;
               Dispatch(form, res);
             });
}

void Server::SetStaticHandler(Handler handler) { static_ = std::move(handler); }

void Server::Dispatch(const httplib::Request& req, httplib::Response& res) {
  {
    std::lock_guard<std::mutex> lock(busy_mu_);
    if (stopping_) {
      res.status = 503;
      res.set_header("Connection", "close");
      return;
    }
    ++busy_;
  }
  struct Done {
    Server* s;
    ~Done() {
      std::lock_guard<std::mutex> lock(s->busy_mu_);
      if (--s->busy_ == 0) s->busy_cv_.notify_all();
    }
  } done{this};
  const Request request(req);
  Response answer(res);
  auto it = routes_.find(req.path);
  if (it == routes_.end()) {
    if (static_) {
      static_(request, answer);
    } else {
      res.status = 404;
    }
    return;
  }
  if (it->second.needSession && !sessions_.checkSession(request)) {
    renderFail(answer, kNoSession);
    res.status = 401;
    return;
  }
  it->second.handler(request, answer);
}

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// True when the request announces a body: a Content-Length above 0 or any
// Transfer-Encoding.
bool AnnouncesBody(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") || req.get_header_value<uint64_t>("Content-Length") > 0;
}

// Methods whose body the library reads before a handler runs.
bool BodyIsRead(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// Makes the connection end once `res` is sent, so that a body the client is
// still sending is never read: the library ends a connection whose answer's
// content provider reports a failure, and this one does so after writing all.
void CloseAfterAnswer(httplib::Response& res) {
  res.set_header("Connection", "close");
  if (res.body.empty()) {
    res.set_content_provider("text/plain", [](size_t, httplib::DataSink&) { return false; });
    return;
  }
  auto body = std::make_shared<std::string>(std::move(res.body));
  res.body.clear();
  const std::string type = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");
  res.set_content_provider(body->size(), type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
    sink.write(body->data() + offset, length);
    return false;
  });
}

bool KnownMethod(const std::string& m) {
  return m == "GET" || m == "HEAD" || m == "POST" || m == "PUT" || m == "DELETE" || m == "OPTIONS" ||
         m == "PATCH";
}

}  // namespace

bool Server::FromOwnPage(const httplib::Request& req) const {
  // Browsers since 2020 say where a request comes from; "none" is the user
  // (an address typed, a bookmark).
  if (req.has_header("Sec-Fetch-Site")) {
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return false;
  }
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    constexpr std::string_view kScheme = "http://";
    if (origin.compare(0, kScheme.size(), kScheme) != 0 || !HostAllowed(origin.substr(kScheme.size()), port_))
      return false;
  }
  return true;
}

bool HostAllowed(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
  const std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == "127.0.0.1" || name == "[::1]" || EqualsNoCase(name, "localhost");
}

std::string RedirectLocation(const std::string& cleanPath, const std::string& rawQuery) {
  std::string out = base::PercentEncode(cleanPath, "/-._~");
  for (unsigned char c : rawQuery) {
    if (c > 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      base::AppendPercentEscape(out, c);
    }
  }
  return out;
}

bool Server::Screen(const httplib::Request& req, httplib::Response& res) {
  const bool body = AnnouncesBody(req);
  const Request request(req);
  Response reply(res);
  // Every answer given here ends the connection when a body is announced:
  // it is not read, and what follows on the connection is not a request.
  auto answer = [&](int status, const char* msg) {
    if (msg) renderFail(reply, msg);
    res.status = status;
    if (body) CloseAfterAnswer(res);
    return true;
  };

  // Only this machine's own names: a page that had its own name resolve to
  // 127.0.0.1 sends that name and is refused.
  const std::string host = req.get_header_value("Host");
  if (req.get_header_value_count("Host") != 1 || !HostAllowed(host, port_)) {
    logging::Errorf("refused a request for host {} to {}", logging::Quoted(host.substr(0, 200)),
                    logging::Quoted(req.path.substr(0, 200)));
    return answer(403, "拒绝访问");
  }
  // Only the methods the page uses; TRACE, CONNECT and PRI reach nothing.
  if (!KnownMethod(req.method)) return answer(405, "请求无效");
  // The page never sends a chunked body, whose length is not known before it
  // has been read.
  if (req.has_header("Transfer-Encoding")) return answer(411, "请求无效");
  // A compressed body would be inflated without a bound.
  const std::string coding = req.get_header_value("Content-Encoding");
  if (!coding.empty() && !EqualsNoCase(coding, "identity")) return answer(415, "请求无效");

  // The library parsed a Range header into the request before this point;
  // every answer of this service is whole (200), so it is dropped. The
  // request is the library's own, not const, object.
  const_cast<httplib::Request&>(req).ranges.clear();

  // Unclean paths are redirected before any handler runs.
  const std::string clean = CleanPath(req.path);
  if (clean != req.path) {
    const auto q = req.target.find('?');
    res.set_header("Location", RedirectLocation(clean, q == std::string::npos ? "" : req.target.substr(q)));
    return answer(301, nullptr);
  }

  auto route = routes_.find(req.path);
  const bool isRoute = route != routes_.end();
  // An operation is made by this service's own page only: not by a request
  // that another page (another port of this machine is the same site to a
  // browser) makes the browser send.
  if (isRoute && !FromOwnPage(req)) {
    logging::Errorf("refused a request to {} from another page (Origin {}, Sec-Fetch-Site {})",
                    logging::Quoted(req.path.substr(0, 200)),
                    logging::Quoted(req.get_header_value("Origin").substr(0, 200)),
                    logging::Quoted(req.get_header_value("Sec-Fetch-Site").substr(0, 40)));
    return answer(403, "拒绝访问");
  }
  const bool session = sessions_.checkSession(request);
  if (isRoute && route->second.needSession && !session) {
    renderFail(reply, kNoSession);
    return answer(401, nullptr);
  }
  // The page sends its session's token in a header, which no image, script,
  // form, frame or navigation of another page can set.
  if (isRoute && route->second.needSession && !sessions_.checkToken(request)) {
    logging::Errorf("refused a request to {} without the page's token",
                    logging::Quoted(req.path.substr(0, 200)));
    return answer(403, "拒绝访问");
  }
  // Without a body there is nothing to wait for: every method, a missing
  // Content-Length included, reaches the handler with an empty body.
  if (!body) {
    Dispatch(req, res);
    return true;
  }
  // A body the library would not read (a GET's, a static path's) is refused.
  if (!isRoute || !BodyIsRead(req.method)) return answer(400, "请求无效");
  // Without a session only a login form is read, and only a small one. With
  // one, the library reads the body (an urlencoded one past kMaxFormBody is
  // read to its end and answered 413 on a connection that stays usable, so
  // that the page gets the answer).
  const size_t maxBody = route->second.maxBody;
  if ((!session || maxBody) && !req.has_header("Content-Length")) return answer(411, "请求无效");
  if (maxBody && req.get_header_value<uint64_t>("Content-Length") > maxBody) return answer(413, kTooLong);
  if (!session && req.get_header_value<uint64_t>("Content-Length") > kMaxFormBody)
    return answer(413, kTooLong);
  return false;
}

base::Result<int> Server::Bind(const std::string& host, int port) {
  host_ = host;
  if (port == 0) {
    int p = svr_->bind_to_any_port(host);
    if (p <= 0) return base::Err("listen tcp " + host + ":0: bind failed: " + platform::LastSocketError());
    port_ = p;
  } else {
    if (!svr_->bind_to_port(host, port)) {
      return base::Err("listen tcp " + host + ":" + std::to_string(port) +
                       ": bind: " + platform::LastSocketError());
    }
    port_ = port;
  }
  // The library listens with a backlog of 5, which drops the connections of a
  // browser or a load tester that opens many at once; listening again on the
  // bound socket raises it.
  if (listen_socket_ != platform::kNoSocket) platform::RaiseListenBacklog(listen_socket_, kListenBacklog);
  return port_;
}

void Server::Start(std::function<void(const std::string&)> onAcceptFailure) {
  thread_ = std::thread([this, onAcceptFailure = std::move(onAcceptFailure)] {
    const bool ok = svr_->listen_after_bind();
    if (!ok && !stopping_ && onAcceptFailure) {
      onAcceptFailure("accept tcp " + host_ + ":" + std::to_string(port_) + ": " +
                      platform::LastSocketError());
    }
  });
}

void Server::CloseListener() {
  {
    std::lock_guard<std::mutex> lock(busy_mu_);
    stopping_ = true;
  }
  // The library's stop may run once only.
  if (!listener_closed_.exchange(true)) svr_->stop();
}

void Server::Stop() {
  CloseListener();
  if (thread_.joinable()) thread_.join();
}

bool Server::Quiesce(std::chrono::milliseconds budget) {
  CloseListener();
  std::unique_lock<std::mutex> lock(busy_mu_);
  return busy_cv_.wait_for(lock, budget, [this] { return busy_ == 0; });
}

std::string CleanPath(const std::string& path) {
  if (path.empty()) return "/";
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (seg.empty() || seg == ".") {
      // skipped
    } else if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(std::move(seg));
    }
    i = j + 1;
  }
  std::string out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // A trailing slash of the request is kept (but "/." and "/.." end clean).
  if (path.back() == '/' && out != "/") out += '/';
  return out;
}

std::string startServer(Server& server) {
  auto bound = server.Bind(kListenHost, kListenPort);
  if (!bound.ok()) logging::Fatal(bound.error());
  server.Start([](const std::string& err) { logging::Fatal(err); });
  return std::string("http://") + kListenHost + ":" + std::to_string(kListenPort);
}

}  // namespace http
