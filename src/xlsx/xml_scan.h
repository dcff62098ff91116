// A strict, non-validating streaming tokenizer for UTF-8 XML, used in place
// of expat for the large parts of a workbook. It keeps one growable buffer,
// decodes references in place and hands text to the handler as views into
// that buffer. One scanner per call; no shared state. Speed machinery: it
// buys reading the large parts of a workbook in a fraction of expat's time;
// the figures are in bench/xlsx/README.md.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "xlsx/xml_stream.h"

namespace xlsx {

struct ScanOptions {
  size_t bufferBytes = 256 << 10;   // initial buffer; grows for a longer token
  size_t maxTokenBytes = 64 << 20;  // a longer tag, comment or CDATA section is an error
  bool* nonAsciiName = nullptr;     // when set, receives whether a name held non-ASCII characters
};

// True when a document starting with `prefix` is for the scanner: no BOM or a
// UTF-8 one, and no XML declaration or a well-formed one naming UTF-8 (any
// case) or no encoding. A declaration not complete within `prefix` goes to expat.
bool ScannerTakes(std::string_view prefix);

// Parses the document made of `prefix` followed by what `read` delivers,
// driving `handler` as ParsePart does. Error when reading fails, the document
// is not well-formed, holds a document type declaration, or the handler
// failed it. REQUIRES: ScannerTakes(prefix) (or prefix holds the whole document).
base::Status ScanXml(std::string_view prefix, const XmlReader& read, const std::string& name,
                     XmlHandler& handler, const ScanOptions& options = {});

}  // namespace xlsx
