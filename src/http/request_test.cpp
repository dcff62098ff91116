#include "http/request.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A request as the library hands it over once the body is read: parameters
// of the query string and an urlencoded body, and the fields of a multipart
// form, one of them a file.
httplib::Request FormRequest() {
  httplib::Request req;
  req.params.emplace("x", "query");
  req.params.emplace("x", "query again");
  req.files.emplace("x", httplib::MultipartFormData{"x", "field", "", ""});
  req.files.emplace("y", httplib::MultipartFormData{"y", "field only", "", ""});
  req.files.emplace("file", httplib::MultipartFormData{"file", "PK\x03\x04", "book.xlsx", "application/zip"});
  req.files.emplace("file", httplib::MultipartFormData{"file", "second", "b.xlsx", ""});
  req.headers.emplace("Cookie", "a=1");
  req.headers.emplace("cookie", "sid=2");
  return req;
}

TEST(RequestView, ParametersComeFromTheQueryThenTheFormFields) {
  const httplib::Request raw = FormRequest();
  const http::Request req(raw);
  struct Case {
    const char* name;
    std::optional<std::string> first;
    std::vector<std::string> all;
  } cases[] = {
      // The query's first value wins over a form field of the same name.
      {"x", "query", {"query", "query again", "field"}},
      // A form field is a parameter when no query parameter has its name.
      {"y", "field only", {"field only"}},
      // A field that carries a file is no parameter.
      {"file", std::nullopt, {}},
      {"none", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::Param(req, c.name), c.first) << c.name;
    EXPECT_EQ(http::Params(req, c.name), c.all) << c.name;
  }
}

TEST(RequestView, FilesAreTheRequestsOwnBytes) {
  const httplib::Request raw = FormRequest();
  const http::Request req(raw);
  auto file = req.Part("file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename, "book.xlsx");
  EXPECT_EQ(file->contentType, "application/zip");
  // Not a copy: a large upload is read where the request holds it.
  EXPECT_EQ(&file->content, &raw.files.find("file")->second.content);
  EXPECT_EQ(req.Parts("file").size(), 2u);
  EXPECT_FALSE(req.Part("none"));
}

TEST(RequestView, HeadersByNameWithoutRegardToCase) {
  const httplib::Request raw = FormRequest();
  const http::Request req(raw);
  EXPECT_EQ(req.Header("COOKIE"), "a=1");
  EXPECT_EQ(req.Headers("Cookie"), (std::vector<std::string>{"a=1", "sid=2"}));
  EXPECT_EQ(req.Header("Host"), "");
}

TEST(ResponseView, AHeaderCannotBeSplit) {
  httplib::Response raw;
  http::Response res(raw);
  res.SetHeader("X-Name", "a\r\nSet-Cookie: sid=1");
  res.SetHeader("X-Name", "b");
  EXPECT_FALSE(raw.has_header("Set-Cookie"));
  EXPECT_EQ(raw.get_header_value("X-Name"), "b");
}

}  // namespace
