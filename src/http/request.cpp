// The handlers' views onto the HTTP library's request and answer.
#include "http/request.h"

#include <httplib.h>

#include <utility>

namespace http {

const std::string& Request::Method() const { return req_->method; }

const std::string& Request::Path() const { return req_->path; }

std::string Request::Header(const std::string& name) const { return req_->get_header_value(name); }

std::vector<std::string> Request::Headers(const std::string& name) const {
  std::vector<std::string> out;
  // The library's header map compares names without case, so "Cookie" and "cookie" fall in one
  // range.
  auto range = req_->headers.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

std::vector<std::string> Request::Values(const std::string& name) const {
  std::vector<std::string> out;
  // Unlike header names, parameter names must match in letter case.
  auto range = req_->params.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

namespace {

// The result refers to the strings of `f`, so `f` must be the element inside the request's own
// map; a view of a local copy would dangle.
FormPart ViewOf(const httplib::MultipartFormData& f) {
  return FormPart{f.filename, f.content_type, f.content};
}

}  // namespace

std::optional<FormPart> Request::Part(const std::string& name) const {
  auto it = req_->files.find(name);
  if (it == req_->files.end()) return std::nullopt;
  return ViewOf(it->second);
}

std::vector<FormPart> Request::Parts(const std::string& name) const {
  std::vector<FormPart> out;
  auto range = req_->files.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(ViewOf(it->second));
  return out;
}

bool ContentSink::Write(const char* data, size_t size) { return sink_->write(data, size); }

int Response::Status() const { return res_->status; }

void Response::SetStatus(int status) { res_->status = status; }

void Response::SetHeader(const std::string& name, const std::string& value) { res_->set_header(name, value); }

void Response::SetContent(const std::string& body, const std::string& type) { res_->set_content(body, type); }

void Response::SetContent(std::string&& body, const std::string& type) {
  // As the library's set_content, without the copy.
  res_->body = std::move(body);
  // set_header adds beside what is there, so an earlier Content-Type would otherwise go out as a
  // second header.
  auto types = res_->headers.equal_range("Content-Type");
  res_->headers.erase(types.first, types.second);
  res_->set_header("Content-Type", type);
}

void Response::SetContentProvider(size_t length, const std::string& type, ContentProvider provider) {
  // The lambda owns the provider because the library calls it after the handler has returned. What
  // the provider captures must live that long too, so it cannot refer to the handler's locals.
  res_->set_content_provider(
      length, type, [provider = std::move(provider)](size_t offset, size_t size, httplib::DataSink& sink) {
        // Wraps the library's sink for this one call; a provider must not keep a pointer to it.
        ContentSink out(sink);
        return provider(offset, size, out);
      });
}

std::optional<std::string> Param(const Request& req, const std::string& name) {
  std::vector<std::string> values = req.Values(name);
  // A query value wins even when it is empty, so a parameter present without text gives "" and not
  // nullopt. Moving is fine, as `values` is already a copy.
  if (!values.empty()) return std::move(values.front());
  auto part = req.Part(name);
  // An uploaded file is no parameter, so its content is never copied out here.
  if (part && part->filename.empty()) return part->content;
  return std::nullopt;
}

std::vector<std::string> Params(const Request& req, const std::string& name) {
  std::vector<std::string> out = req.Values(name);
  // Form fields are added to the query's values, not used only in their absence as in Param: x
  // twice in the query and once in the form gives three values.
  for (const FormPart& part : req.Parts(name)) {
    if (part.filename.empty()) out.push_back(part.content);
  }
  return out;
}

}  // namespace http
