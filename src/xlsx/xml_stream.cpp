/*
 * Drives a streamed XML document into an XmlHandler. ParseStream reads just enough input to pick a
 * parser, then either passes that prefix and the reader to ScanXml or runs expat over the prefix
 * and the rest. On the expat path the C callbacks share one Ctx with Parser: they record why
 * parsing ended, Feed and FeedBuffer turn that into a false return, and Result, asked last, makes
 * the status. ParsePart wraps a package part as the reader, while ParseText goes to expat
 * directly.
 */
#include "xlsx/xml_stream.h"

#include <expat.h>

#include <cstring>

#include "xlsx/xml_scan.h"

namespace xlsx {
namespace {

// Reaches the C callbacks through expat's user data pointer. `stopped` also covers a parse that
// failed by itself, since SetError sets it.
struct Ctx {
  XML_Parser parser;
  XmlHandler* handler;
  bool refused = false;
  bool stopped = false;
};

// XML_FALSE makes the stop final, so the running parse call returns XML_STATUS_ERROR; `stopped`
// tells SetError that this is no syntax error. Expat may still deliver an event afterwards, such
// as the end of an empty element stopped in its start.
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
  // `s` has no terminating null, so the view is bounded by `len`.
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
    // Expat keeps this address, so a Parser must not be copied or moved.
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
      SetError();
      return false;
    }
    return !ctx_.stopped;
  }

  // Room for `n` more bytes in the parser's own buffer (nullptr when out of memory);
  // fill it and hand it over with FeedBuffer.
  char* Buffer(size_t n) { return static_cast<char*>(XML_GetBuffer(p_, static_cast<int>(n))); }

  // As Feed, for the `n` bytes just written into Buffer().
  bool FeedBuffer(size_t n, bool final) {
    if (ctx_.stopped) return false;
    if (XML_ParseBuffer(p_, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      SetError();
      return false;
    }
    return !ctx_.stopped;
  }

  // The order matters: a refusal, then the handler's failure, then the parser's error. A stop
  // through Done() sets none of them and gives Ok.
  base::Status Result() const {
    if (ctx_.refused) return base::Err("DTD or entity declaration in " + name_);
    if (!ctx_.handler->failure.ok()) return ctx_.handler->failure;
    if (!error_.empty()) return base::Err(error_);
    return base::Status::Ok();
  }

  bool stopped() const { return ctx_.stopped; }

 private:
  // After a failed parse call: the parser's own error, unless a handler stopped it.
  void SetError() {
    if (ctx_.stopped) return;
    error_ = std::string("bad XML in ") + name_ + ": " + XML_ErrorString(XML_GetErrorCode(p_)) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(p_));
    ctx_.stopped = true;
  }

  XML_Parser p_;
  Ctx ctx_{};
  std::string name_;
  std::string error_;
};

// Reads the start of a document, up to its first '>' (enough to see its
// encoding) or the end. Sets `*eof` when the document ended.
base::Status ReadPrefix(const XmlReader& read, std::string* prefix, bool* eof) {
  constexpr size_t kStep = 4096, kMax = 64 << 10;
  *eof = false;
  while (prefix->size() < kMax) {
    size_t old = prefix->size();
    prefix->resize(old + kStep);
    auto got = read(prefix->data() + old, kStep);
    if (!got.ok()) return base::Err(got.error());
    prefix->resize(old + *got);
    if (*got == 0) {
      *eof = true;
      break;
    }
    // Only the new bytes need searching. Without a '>' the loop ends at 64 KiB, 16 full reads of
    // 4096, and still returns Ok.
    if (prefix->find('>', old) != std::string::npos) break;
  }
  return base::Status::Ok();
}

}  // namespace

base::Status ParseStream(const XmlReader& read, const std::string& name, XmlHandler& handler,
                         XmlEngine engine, size_t scanBuffer) {
  std::string prefix;
  bool eof = false;
  if (base::Status st = ReadPrefix(read, &prefix, &eof); !st.ok()) return st;
  static const XmlReader kAtEnd = [](char*, size_t) -> base::Result<size_t> { return size_t{0}; };
  if (engine == XmlEngine::kAuto && ScannerTakes(prefix)) {
    ScanOptions options;
    options.bufferBytes = scanBuffer;
    // When the prefix already reached the end, the scanner gets a reader that just reports the end
    // again, so `read` is not called past it.
    return ScanXml(prefix, eof ? kAtEnd : read, name, handler, options);
  }
  Parser parser(handler, name);
  // With `eof` set, the prefix is the whole document and this call is also the final one.
  if (!parser.Feed(prefix, eof) || eof) return parser.Result();
  // The rest is read straight into expat's buffer, a slice at a time.
  constexpr size_t kSlice = 1 << 17;
  for (;;) {
    char* buf = parser.Buffer(kSlice);
    if (!buf) return base::Err("out of memory while reading " + name);
    auto got = read(buf, kSlice);
    if (!got.ok()) return base::Err(got.error());
    // A read of 0 bytes is still handed over, as the final call: that is when expat reports a
    // document cut off before its root element closed. An early stop leaves the rest of the input
    // unread.
    if (!parser.FeedBuffer(*got, *got == 0) || *got == 0) break;
  }
  return parser.Result();
}

base::Status ParsePart(Package& pkg, const std::string& name, XmlHandler& handler) {
  auto part = pkg.OpenPart(name);
  if (!part.ok()) return base::Err(part.error());
  Package::Part& p = **part;
  return ParseStream([&p](char* buf, size_t n) { return p.Read(buf, n); }, name, handler);
}

base::Status ParseText(std::string_view text, const std::string& name, XmlHandler& handler) {
  Parser parser(handler, name);
  constexpr size_t kSlice = 1 << 16;
  while (!text.empty()) {
    size_t n = text.size() < kSlice ? text.size() : kSlice;
    if (!parser.Feed(text.substr(0, n), false)) return parser.Result();
    text.remove_prefix(n);
  }
  // Slices are never marked final, so 150000 bytes go in as 65536, 65536 and 18928, then this
  // empty call ends the document. Empty text gets only this call and fails as having no element.
  parser.Feed({}, true);
  return parser.Result();
}

// `attrs` alternates names and values up to a null name. The first match wins, so with both "id"
// and "r:id" present the earlier one is returned.
const char* Attr(const char** attrs, std::string_view local) {
  for (size_t i = 0; attrs[i]; i += 2) {
    const char* name = attrs[i];
    // Without this, xmlns:id="..." would have the local name "id" and pass for that attribute.
    if (name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0) continue;  // declarations, not attributes
    size_t n = 0;  // names are short: no library call for their length
    while (name[n]) ++n;
    if (LocalName(std::string_view(name, n)) == local) return attrs[i + 1];
  }
  return nullptr;
}

}  // namespace xlsx
