// What a handler sees of a request and writes of its answer: small views over
// the HTTP library's own objects, which only src/http/request.cpp and
// src/http/server.cpp know. A view lives as long as the request it is made
// for and is used by that request's thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
class DataSink;
}  // namespace httplib

namespace http {

// A field of a multipart form, as the request holds it (no copy of the
// content); `filename` is empty for a field that carries no file.
struct FormPart {
  const std::string& filename;
  const std::string& contentType;
  const std::string& content;
};

class Request {
 public:
  explicit Request(const httplib::Request& req) : req_(&req) {}

  const std::string& Method() const;
  // The path of the request line, percent-decoded, without the query.
  const std::string& Path() const;
  // The first value of a header (names without regard to case); empty when
  // the request has none.
  std::string Header(const std::string& name) const;
  // Every value of a header, in the order sent.
  std::vector<std::string> Headers(const std::string& name) const;
  // Every value of a parameter of the query string or an urlencoded body.
  std::vector<std::string> Values(const std::string& name) const;
  // The first field of a multipart form named `name`; nullopt when none.
  std::optional<FormPart> Part(const std::string& name) const;
  // Every field of a multipart form named `name`, in the order sent.
  std::vector<FormPart> Parts(const std::string& name) const;

 private:
  const httplib::Request* req_;
};

// Where a content provider writes the answer's bytes.
class ContentSink {
 public:
  explicit ContentSink(httplib::DataSink& sink) : sink_(&sink) {}
  // False when the bytes could not be sent (the client is gone).
  bool Write(const char* data, size_t size);

 private:
  httplib::DataSink* sink_;
};

// Writes the answer's bytes from `offset`, at most `length` of them, into
// the sink; false ends the answer (and the connection).
using ContentProvider = std::function<bool(size_t offset, size_t length, ContentSink& sink)>;

class Response {
 public:
  explicit Response(httplib::Response& res) : res_(&res) {}

  int Status() const;
  void SetStatus(int status);
  // Adds a header; a value holding a line break is dropped.
  void SetHeader(const std::string& name, const std::string& value);
  // The whole body at once, with its Content-Type.
  void SetContent(const std::string& body, const std::string& type);
  // The same, taking the body over (a large answer is not copied).
  void SetContent(std::string&& body, const std::string& type);
  // A body of `length` bytes that `provider` writes as it is sent.
  void SetContentProvider(size_t length, const std::string& type, ContentProvider provider);

 private:
  httplib::Response* res_;
};

// Value of a parameter from the query string or the form body (urlencoded or
// multipart field); nullopt when the request has none.
std::optional<std::string> Param(const Request& req, const std::string& name);
// Every value of a parameter, query first, then form fields.
std::vector<std::string> Params(const Request& req, const std::string& name);

}  // namespace http
