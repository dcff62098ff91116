// Streaming XML over one package part: element names arrive as their local
// names (prefixes dropped), document type declarations and entity
// declarations are refused. UTF-8 parts go through the own scanner
// (xml_scan.h), others through expat. One parser per call; no shared state.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "xlsx/zip_package.h"

namespace xlsx {

// Receives the events of one document. Attribute lists are expat's
// name/value pairs with names as written ("r:id").
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view local, const char** attrs) = 0;
  virtual void End(std::string_view local) = 0;
  virtual void Text(std::string_view text) {}
  // True to stop parsing early (not an error); checked after each chunk and event.
  virtual bool Done() const { return false; }
  // A handler may fail the document (bad index, bad reference); parsing stops.
  base::Status failure;
};

// Source of a document: fills up to `n` bytes of `buf`; the count, 0 at the end.
using XmlReader = std::function<base::Result<size_t>(char* buf, size_t n)>;

enum class XmlEngine {
  kAuto,   // the scanner for UTF-8 documents, expat for the rest
  kExpat,  // expat for every document
};

// Parses the document `read` delivers, by `engine`; `scanBuffer` is the
// scanner's initial buffer size. Errors as for ParsePart.
base::Status ParseStream(const XmlReader& read, const std::string& name, XmlHandler& handler,
                         XmlEngine engine = XmlEngine::kAuto, size_t scanBuffer = 256 << 10);

// Parses part `name` of `pkg`. Error when the part cannot be read, is not
// well-formed XML, declares a DTD or entities, or the handler failed it.
base::Status ParsePart(Package& pkg, const std::string& name, XmlHandler& handler);

// Parses an in-memory document with the same rules (used for small parts).
base::Status ParseText(std::string_view text, const std::string& name, XmlHandler& handler);

// The local name of an element or attribute name: what follows its first
// ':'. Namespace processing is off (it costs expat a third of its parse), so
// prefixes are dropped by hand; the parts of a workbook do not reuse local
// names across namespaces in ways that matter to the reader.
inline std::string_view LocalName(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':') return name.substr(i + 1);
  }
  return name;
}

// The value of attribute `local` (namespace ignored), or nullptr.
const char* Attr(const char** attrs, std::string_view local);

}  // namespace xlsx
