#include "xlsx/xml_stream.h"

#include <expat.h>

#include <cstring>

namespace xlsx {
namespace {

// Namespace processing is off (it costs a third of the parse); prefixes are
// dropped by hand. Parts of a workbook do not reuse local names across
// namespaces in ways that matter to the reader.
std::string_view LocalName(const char* name) {
  std::string_view s(name);
  size_t colon = s.find(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

struct Ctx {
  XML_Parser parser;
  XmlHandler* handler;
  bool refused = false;
  bool stopped = false;
};

void Stop(Ctx* c) {
  if (!c->stopped) {
    c->stopped = true;
    XML_StopParser(c->parser, XML_FALSE);
  }
}

void OnStart(void* ud, const char* name, const char** attrs) {
  auto* c = static_cast<Ctx*>(ud);
  c->handler->Start(LocalName(name), attrs);
  if (!c->handler->failure.ok() || c->handler->Done()) Stop(c);
}

void OnEnd(void* ud, const char* name) {
  auto* c = static_cast<Ctx*>(ud);
  c->handler->End(LocalName(name));
  if (!c->handler->failure.ok() || c->handler->Done()) Stop(c);
}

void OnText(void* ud, const char* s, int len) {
  auto* c = static_cast<Ctx*>(ud);
  c->handler->Text(std::string_view(s, static_cast<size_t>(len)));
}

void OnDoctype(void* ud, const char*, const char*, const char*, int) {
  auto* c = static_cast<Ctx*>(ud);
  c->refused = true;
  Stop(c);
}

void OnEntityDecl(void* ud, const char*, int, const char*, int, const char*, const char*, const char*,
                  const char*) {
  auto* c = static_cast<Ctx*>(ud);
  c->refused = true;
  Stop(c);
}

class Parser {
 public:
  Parser(XmlHandler& h, const std::string& name) : name_(name) {
    p_ = XML_ParserCreate(nullptr);
    ctx_.parser = p_;
    ctx_.handler = &h;
    XML_SetUserData(p_, &ctx_);
    XML_SetElementHandler(p_, OnStart, OnEnd);
    XML_SetCharacterDataHandler(p_, OnText);
    XML_SetStartDoctypeDeclHandler(p_, OnDoctype);
    XML_SetEntityDeclHandler(p_, OnEntityDecl);
    XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Parser() { XML_ParserFree(p_); }

  // False once parsing has ended (stopped or failed).
  bool Feed(std::string_view chunk, bool final) {
    if (ctx_.stopped) return false;
    if (XML_Parse(p_, chunk.data(), static_cast<int>(chunk.size()), final) == XML_STATUS_ERROR) {
      if (!ctx_.stopped) {
        error_ = std::string("bad XML in ") + name_ + ": " + XML_ErrorString(XML_GetErrorCode(p_)) +
                 " at line " + std::to_string(XML_GetCurrentLineNumber(p_));
        ctx_.stopped = true;
      }
      return false;
    }
    return !ctx_.stopped;
  }

  base::Status Result() const {
    if (ctx_.refused) return base::Err("DTD or entity declaration in " + name_);
    if (!ctx_.handler->failure.ok()) return ctx_.handler->failure;
    if (!error_.empty()) return base::Err(error_);
    return base::Status::Ok();
  }

  bool stopped() const { return ctx_.stopped; }

 private:
  XML_Parser p_;
  Ctx ctx_{};
  std::string name_;
  std::string error_;
};

}  // namespace

base::Status ParsePart(Package& pkg, const std::string& name, XmlHandler& handler) {
  Parser parser(handler, name);
  constexpr size_t kSlice = 1 << 16;  // expat takes int lengths; keep chunks small
  base::Status st = pkg.Stream(name, [&](std::string_view chunk) {
    while (!chunk.empty()) {
      size_t n = chunk.size() < kSlice ? chunk.size() : kSlice;
      if (!parser.Feed(chunk.substr(0, n), false)) return false;
      chunk.remove_prefix(n);
    }
    return true;
  });
  if (!st.ok()) return st;
  if (!parser.stopped()) parser.Feed({}, true);
  return parser.Result();
}

base::Status ParseText(std::string_view text, const std::string& name, XmlHandler& handler) {
  Parser parser(handler, name);
  constexpr size_t kSlice = 1 << 16;
  while (!text.empty()) {
    size_t n = text.size() < kSlice ? text.size() : kSlice;
    if (!parser.Feed(text.substr(0, n), false)) return parser.Result();
    text.remove_prefix(n);
  }
  parser.Feed({}, true);
  return parser.Result();
}

const char* Attr(const char** attrs, std::string_view local) {
  for (size_t i = 0; attrs[i]; i += 2) {
    if (std::strncmp(attrs[i], "xmlns", 5) == 0) continue;  // declarations, not attributes
    if (LocalName(attrs[i]) == local) return attrs[i + 1];
  }
  return nullptr;
}

}  // namespace xlsx
