// libFuzzer target, differential: the same bytes go through the own XML
// scanner (whole and in small slices, with a roomy and a tiny buffer) and
// through expat. Both must accept with the same events, or both reject (a
// refused document type declaration counts as a rejection).
//
// One difference is ignored on purpose: names. The scanner takes any
// non-ASCII character in a name, expat checks them against its tables of
// name characters; such a document is accepted by the scanner alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "xlsx/xml_scan.h"
#include "xlsx/xml_stream.h"
#include "xlsx/xml_trace.h"

namespace {

using xlsx::testing::Trace;

struct Outcome {
  bool ok;
  std::string trace;  // or the error
};

Outcome Run(std::string_view doc, size_t slice, xlsx::XmlEngine engine, size_t buffer) {
  size_t at = 0;
  xlsx::XmlReader read = [&](char* buf, size_t n) -> base::Result<size_t> {
    size_t k = std::min({n, slice, doc.size() - at});
    std::memcpy(buf, doc.data() + at, k);
    at += k;
    return k;
  };
  Trace t;
  t.quoteValues = true;
  base::Status st = xlsx::ParseStream(read, "part.xml", t, engine, buffer);
  if (!st.ok()) return {false, st.error()};
  t.Flush();
  return {true, t.out};
}

bool NonAsciiName(std::string_view doc) {
  xlsx::XmlReader none = [](char*, size_t) -> base::Result<size_t> { return size_t{0}; };
  Trace t;
  t.quoteValues = true;
  bool nonAscii = false;
  xlsx::ScanOptions o;
  o.nonAsciiName = &nonAscii;
  (void)xlsx::ScanXml(doc, none, "part.xml", t, o);
  return nonAscii;
}

[[noreturn]] void Differ(std::string_view doc, const Outcome& expat, const Outcome& scan, size_t slice,
                         size_t buffer) {
  std::fprintf(stderr, "slice %zu buffer %zu\nexpat: %s %s\nscan:  %s %s\n", slice, buffer,
               expat.ok ? "ok" : "error", expat.trace.c_str(), scan.ok ? "ok" : "error", scan.trace.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view doc(reinterpret_cast<const char*>(data), size);
  Outcome expat = Run(doc, size + 1, xlsx::XmlEngine::kExpat, 256 << 10);
  struct Feed {
    size_t slice, buffer;
  };
  const Feed feeds[] = {{size + 1, 256 << 10}, {1, 16}, {7, 256 << 10}, {61, 32}};
  for (const Feed& f : feeds) {
    if (f.slice == 1 && size > 4096) continue;  // rescans of long tokens make it slow
    Outcome scan = Run(doc, f.slice, xlsx::XmlEngine::kAuto, f.buffer);
    if (scan.ok != expat.ok) {
      if (scan.ok && NonAsciiName(doc)) continue;
      Differ(doc, expat, scan, f.slice, f.buffer);
    }
    if (scan.ok && scan.trace != expat.trace) Differ(doc, expat, scan, f.slice, f.buffer);
  }
  return 0;
}
