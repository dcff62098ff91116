#include "xlsx/xml_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "xlsx/xml_stream.h"
#include "xlsx/xml_trace.h"

namespace xlsx {
namespace {

using xlsx::testing::Trace;

// The trace of `doc` fed `slice` bytes at a time, or "!" and the error.
std::string Parse(std::string_view doc, size_t slice, XmlEngine engine, size_t buffer = 256 << 10) {
  size_t at = 0;
  XmlReader read = [&](char* buf, size_t n) -> base::Result<size_t> {
    size_t k = std::min({n, slice, doc.size() - at});
    std::memcpy(buf, doc.data() + at, k);
    at += k;
    return k;
  };
  Trace t;
  base::Status st = ParseStream(read, "t.xml", t, engine, buffer);
  if (!st.ok()) return "!" + st.error();
  t.Flush();
  return t.out;
}

struct Case {
  std::string doc;
  std::string want;  // the trace, or "!" and a part of the error
};

const Case kCases[] = {
    {"<a/>", "<a></a>"},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>", "<a></a>"},
    {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>", "<a></a>"},  // BOM, lower case
    {"<?xml  version = '1.0'  ?><a/>", "<a></a>"},
    // Processing instructions and comments around and inside the root.
    {"<?pi data?><!-- c - d --><a><?x y?><!--z-->t<!----></a><!--e--> <?p?>\n", "<a>[t]</a>"},
    {"<x:a r:id=\"5\" xmlns:x=\"u\"><x:b/></x:a >", "<a r:id=5 xmlns:x=u><b></b></a>"},
    {"<a x = '1\"' y=\"2'\"\n/>", "<a x=1\" y=2'></a>"},
    {"<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x4e2d;&#0000000065;</a>",
     "<a>[<>&'\"AB\xE4\xB8\xAD"
     "A]</a>"},
    {"<a x='&lt;&amp;&#x10FFFF;'>\xE4\xB8\xAD\xF0\x9F\x98\x80</a>",
     "<a x=<&\xF4\x8F\xBF\xBF>[\xE4\xB8\xAD\xF0\x9F\x98\x80]</a>"},
    // Attribute values: literal tab, CR, LF (CRLF as one) become spaces, references do not.
    {"<a x=\"a\tb\r\nc\rd\ne\" y=\"&#9;&#10;&#13;\"/>", "<a x=a b c d e y=\t\n\r></a>"},
    // Line ends in text and CDATA.
    {"<a>1\r\n2\r3\n\r</a>", "<a>[1\n2\n3\n\n]</a>"},
    {"<a><![CDATA[<b>&amp;\r\n]]]]></a>", "<a>[<b>&amp;\n]]]</a>"},
    {"<a><![CDATA[]]>]</a>", "<a>[]]</a>"},
    {"<a>]]] ]></a>", "<a>[]]] ]>]</a>"},
    {"<r><s>x</s> <t/></r>", "<r><s>[x]</s>[ ]<t></t></r>"},
    // Refused, as expat refuses them.
    {"<!DOCTYPE a><a/>", "!DTD or entity declaration in t.xml"},
    {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "!DTD or entity declaration in t.xml"},
    // Not well-formed.
    {"", "!no element found"},
    {" \n", "!no element found"},
    {"<a>", "!unclosed element"},
    {"<a><b></a></b>", "!mismatched tag"},
    {"<a/><b/>", "!junk after document element"},
    {"<a/>x", "!junk after document element"},
    {"x<a/>", "!text before the root element"},
    {"<a x=\"<\"/>", "!invalid token"},
    {"<a x=1/>", "!invalid token"},
    {"<a x=\"1\"y=\"2\"/>", "!invalid token"},
    {"<a x=\"1\" x=\"2\"/>", "!duplicate attribute"},
    {"<1a/>", "!invalid token"},
    {"<a>&foo;</a>", "!undefined entity"},
    {"<a x='&foo;'/>", "!undefined entity"},
    {"<a>& b</a>", "!invalid token"},
    {"<a>&amp</a>", "!invalid token"},
    {"<a>&#X41;</a>", "!invalid token"},
    {"<a>&#0;</a>", "!invalid character"},
    {"<a x='&#xD800;'/>", "!invalid character"},
    {"<a>&#x110000;</a>", "!invalid character"},
    {"<a>&#xFFFE;</a>", "!invalid character"},
    {"<a>]]></a>", "!]]>"},
    {"<a><!-- a -- b --></a>", "!invalid token"},
    {"<a><!-- a ---></a>", "!invalid token"},
    {"<![CDATA[x]]><a/>", "!invalid token"},
    {" <?xml version=\"1.0\"?><a/>", "!declaration not at start"},
    {"<a/><?xml version=\"1.0\"?>", "!declaration not at start"},
    {"<?xml encoding=\"UTF-8\"?><a/>", "!"},
    {"<?XmL version=\"1.0\"?><a/>", "!invalid token"},
    {"<a>\x01</a>", "!invalid token"},
    {"<a x='\x0B'/>", "!invalid token"},
    {"<a>\xEF\xBF\xBF</a>", "!invalid token"},      // U+FFFF
    {"<a>\xED\xA0\x80</a>", "!invalid token"},      // a surrogate
    {"<a>\xC0\x80</a>", "!invalid token"},          // overlong
    {"<a>\xF4\x90\x80\x80</a>", "!invalid token"},  // beyond U+10FFFF
    {"<a>\xC3</a>", "!invalid token"},              // truncated
    {"<a><!-- \x80 --></a>", "!invalid token"},
};

// Slice sizes and buffer sizes: whole, 1 byte, 7 bytes, and a tiny growing buffer.
struct Feed {
  size_t slice;
  size_t buffer;
};
const Feed kFeeds[] = {{1 << 20, 256 << 10}, {1, 256 << 10}, {7, 256 << 10}, {7, 16}, {1, 16}};

TEST(XmlScanTest, TableOfDocuments) {
  for (const Case& c : kCases) {
    for (const Feed& f : kFeeds) {
      SCOPED_TRACE("doc: " + c.doc + " slice " + std::to_string(f.slice) + " buffer " +
                   std::to_string(f.buffer));
      std::string got = Parse(c.doc, f.slice, XmlEngine::kAuto, f.buffer);
      if (c.want[0] == '!') {
        ASSERT_EQ('!', got[0]) << got;
        EXPECT_NE(std::string::npos, got.find(c.want.substr(1))) << got;
      } else {
        EXPECT_EQ(c.want, got);
      }
    }
    // expat takes the same decision and gives the same events.
    std::string viaExpat = Parse(c.doc, 1 << 20, XmlEngine::kExpat);
    if (c.want[0] == '!') {
      EXPECT_EQ('!', viaExpat[0]) << c.doc << " -> " << viaExpat;
    } else {
      EXPECT_EQ(c.want, viaExpat) << c.doc;
    }
  }
}

TEST(XmlScanTest, ErrorsNameThePartAndLine) {
  EXPECT_EQ("!bad XML in t.xml: mismatched tag at line 3",
            Parse("<a>\n\n<b></c></a>", 1, XmlEngine::kAuto, 16));
  EXPECT_EQ("!bad XML in t.xml: undefined entity at line 2",
            Parse("<a>\r\n&x;</a>", 1 << 20, XmlEngine::kAuto));
}

// Documents that are not UTF-8 go to expat and read the same as when forced there.
TEST(XmlScanTest, OtherEncodingsGoToExpat) {
  const std::string docs[] = {
      std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18),  // UTF-16LE with a BOM
      std::string("<\0a\0/\0>\0", 8),                          // UTF-16LE without
      "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
  };
  for (const std::string& doc : docs) {
    for (size_t slice : {size_t{1}, size_t{1} << 20}) {
      std::string got = Parse(doc, slice, XmlEngine::kAuto);
      EXPECT_EQ(Parse(doc, 1 << 20, XmlEngine::kExpat), got);
      EXPECT_NE('!', got[0]) << got;
    }
  }
}

TEST(XmlScanTest, TokenLongerThanTheCapIsAnError) {
  std::string doc = "<a><!--" + std::string(200, 'x') + "--></a>";
  XmlReader none = [](char*, size_t) -> base::Result<size_t> { return size_t{0}; };
  Trace t;
  ScanOptions small;
  small.bufferBytes = 16;
  small.maxTokenBytes = 128;
  base::Status st = ScanXml(doc, none, "t.xml", t, small);
  // The whole document sits in the prefix: the buffer is as large as it.
  EXPECT_TRUE(st.ok());
  size_t at = 0;
  XmlReader read = [&](char* buf, size_t n) -> base::Result<size_t> {
    size_t k = std::min(n, doc.size() - at);
    std::memcpy(buf, doc.data() + at, k);
    at += k;
    return k;
  };
  st = ScanXml("", read, "t.xml", t, small);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(std::string::npos, st.error().find("token too long")) << st.error();
}

// A handler that fails or is done stops the scan at once.
TEST(XmlScanTest, HandlerStops) {
  struct Stopper : Trace {
    bool fail = false;
    int starts = 0;
    void Start(std::string_view local, const char** attrs) override {
      Trace::Start(local, attrs);
      if (++starts == 2 && fail) failure = base::Err("handler says no");
    }
    bool Done() const override { return !fail && starts == 2; }
  };
  for (bool fail : {false, true}) {
    Stopper h;
    h.fail = fail;
    std::string doc = "<a><b/><c/></a>";
    XmlReader none = [](char*, size_t) -> base::Result<size_t> { return size_t{0}; };
    base::Status st = ScanXml(doc, none, "t.xml", h, {});
    EXPECT_EQ("<a><b>", h.out);
    EXPECT_EQ(fail, !st.ok());
    if (fail) {
      EXPECT_EQ("handler says no", st.error());
    }
  }
}

}  // namespace
}  // namespace xlsx
