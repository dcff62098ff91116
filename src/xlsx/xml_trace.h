// For tests and the fuzz target: a handler that records the events of a
// document as text, <local name=value ...>, </local>, [text], with adjacent
// text pieces joined (either parser may split a text into several).
#pragma once

#include <string>
#include <string_view>

#include "xlsx/xml_stream.h"

namespace xlsx::testing {

class Trace : public XmlHandler {
 public:
  std::string out;
  // Values written in quotes (name="value"), so that a value holding spaces
  // cannot pass for more attributes.
  bool quoteValues = false;
  void Start(std::string_view local, const char** attrs) override {
    Flush();
    out += "<" + std::string(local);
    const char* q = quoteValues ? "\"" : "";
    for (size_t i = 0; attrs[i]; i += 2) out += std::string(" ") + attrs[i] + "=" + q + attrs[i + 1] + q;
    out += ">";
  }
  void End(std::string_view local) override {
    Flush();
    out += "</" + std::string(local) + ">";
  }
  void Text(std::string_view t) override { text_ += t; }
  // Writes out the text gathered so far (call at the end of the document).
  void Flush() {
    if (!text_.empty()) out += "[" + text_ + "]";
    text_.clear();
  }

 private:
  std::string text_;
};

}  // namespace xlsx::testing
