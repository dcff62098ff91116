/*
 * Checks the writer from two sides: packages written by Save are unzipped and read part by part,
 * and the text of DocumentXml is both read back paragraph by paragraph and compared with a tree
 * built in pugixml. SampleDocument supplies the shared input for the package, save and
 * byte-comparison tests. Where a test reads paragraphs, a text element shows as "T:", or "T*:"
 * with xml:space="preserve", and a break as "BR", so expected values are plain string lists. Tests
 * that touch the disk work in a TempDir of their own.
 */
#include "docx/document.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "docx/package_reader_test_util.h"
#include "docx/xml_parts.h"

namespace docx {
namespace {

using testing::ReadParagraphs;
using testing::ReadZip;
using testing::TempDir;
using testing::XmlError;

// Three paragraphs chosen for their edges: a styled one, one with justification alone, and one
// with no properties. The middle one has two texts in a row, a text ending in a space, and a break
// at the end of one run followed by a break at the start of the next.
Document SampleDocument() {
  Document doc;
  doc.AddParagraph("Title", Justification::kCenter).AddRun().AddText("Head");
  // The reference holds only until the next AddParagraph, so both runs go in before the "tail"
  // paragraph is added.
  Paragraph& p = doc.AddParagraph("", Justification::kCenter);
  p.AddRun().AddText("a ").AddText("b").AddBreak();
  p.AddRun().AddBreak().AddText("c");
  doc.AddParagraph().AddRun().AddText("tail");
  return doc;
}

// Reduces a relationships part to short type names and targets, so that a type ending in "/styles"
// is found under "styles". Two relationships with the same suffix would collapse into the later
// one.
std::map<std::string, std::string> Relationships(const std::string& xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml.c_str()));
  std::map<std::string, std::string> targets;  // type suffix -> target
  for (pugi::xml_node rel : doc.child("Relationships").children("Relationship")) {
    std::string type = rel.attribute("Type").value();
    // For a type without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string
    // becomes the key.
    targets[type.substr(type.rfind('/') + 1)] = rel.attribute("Target").value();
  }
  return targets;
}

TEST(DocumentPackage, EveryPartWithItsContentTypeAndRelationships) {
  TempDir dir;
  const std::string path = (dir.path() / "sample.docx").string();
  ASSERT_TRUE(SampleDocument().Save(path).ok());
  const auto entries = ReadZip(path);

  // Serves twice: as the expected content types and, with the three names added further down, as
  // the expected list of zip entries. A new part needs its entry here, or among those three if it
  // has no Override.
  const std::map<std::string, std::string> overrides = {
      {"word/document.xml",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
      {"word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
      {"word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
      {"word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"},
      {"docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
      {"docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
  };
  std::set<std::string> names;
  for (const auto& [name, data] : entries) {
    names.insert(name);
    // Every entry is parsed, so this holds only while the package consists of XML parts; an image,
    // for instance, would need an exception.
    EXPECT_EQ("", XmlError(data)) << name;
  }
  // These three have no Override: the two .rels files get their type from the Default for the
  // extension "rels", and the content types part does not list itself.
  std::set<std::string> expected = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels"};
  for (const auto& [name, type] : overrides) expected.insert(name);
  EXPECT_EQ(expected, names);

  pugi::xml_document types;
  ASSERT_TRUE(types.load_string(entries.at("[Content_Types].xml").c_str()));
  std::map<std::string, std::string> got, defaults;
  for (pugi::xml_node o : types.child("Types").children("Override")) {
    // Part names start with a slash and zip entry names do not: "/word/document.xml" becomes
    // "word/document.xml", the form used in `overrides`.
    got[std::string(o.attribute("PartName").value()).substr(1)] = o.attribute("ContentType").value();
  }
  for (pugi::xml_node d : types.child("Types").children("Default")) {
    defaults[d.attribute("Extension").value()] = d.attribute("ContentType").value();
  }
  // Comparing whole maps fails on an Override too many as well as on one missing.
  EXPECT_EQ(overrides, got);
  // Operator [] gives an empty string for a missing "rels", which shows up as a mismatch instead
  // of an exception.
  EXPECT_EQ("application/vnd.openxmlformats-package.relationships+xml", defaults["rels"]);

  const std::map<std::string, std::string> packageRels = {
      {"officeDocument", "word/document.xml"},
      {"core-properties", "docProps/core.xml"},
      {"extended-properties", "docProps/app.xml"},
  };
  EXPECT_EQ(packageRels, Relationships(entries.at("_rels/.rels")));
  // Targets are relative to the folder of the part that owns them, so "styles.xml" here means
  // word/styles.xml, while the package relationships above spell out "word/document.xml".
  const std::map<std::string, std::string> documentRels = {
      {"styles", "styles.xml"}, {"settings", "settings.xml"}, {"numbering", "numbering.xml"}};
  EXPECT_EQ(documentRels, Relationships(entries.at("word/_rels/document.xml.rels")));
}

TEST(DocumentPackage, ParagraphsRunsAndItemsInOrder) {
  const auto paras = ReadParagraphs(SampleDocument().DocumentXml());
  ASSERT_EQ(3u, paras.size());
  // Style first, justification second; no pPr at all without properties.
  EXPECT_EQ((std::vector<std::string>{"pStyle=Title", "jc=center"}), paras[0].props);
  EXPECT_EQ((std::vector<std::string>{"jc=center"}), paras[1].props);
  EXPECT_TRUE(paras[2].props.empty());
  // The run count is checked apart because the items of all runs are joined in one list: the two
  // "BR" in a row below come from different runs.
  EXPECT_EQ(2u, paras[1].runs);
  EXPECT_EQ((std::vector<std::string>{"T*:a ", "T:b", "BR", "BR", "T:c"}), paras[1].items);
  EXPECT_EQ((std::vector<std::string>{"T:tail"}), paras[2].items);
}

TEST(DocumentPackage, StylesPart) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(StylesXml().c_str()));
  pugi::xml_node styles = doc.child("w:styles");
  // Children of a node as "name[=val]" in order, for compact comparison.
  auto shape = [](pugi::xml_node node) {
    // An element with a w:val attribute gives "w:sz=24", one without gives its bare name, such as
    // "w:qFormat". Other attributes do not show, which is why the fonts and languages are checked
    // one by one below.
    std::vector<std::string> out;
    for (pugi::xml_node c : node.children()) {
      std::string s = c.name();
      if (auto v = c.attribute("w:val")) s += std::string("=") + v.value();
      out.push_back(s);
    }
    return out;
  };
  pugi::xml_node defaults = styles.child("w:docDefaults");
  pugi::xml_node rpr = defaults.child("w:rPrDefault").child("w:rPr");
  EXPECT_EQ((std::vector<std::string>{"w:rFonts", "w:sz=24", "w:szCs=24", "w:lang=en-US"}), shape(rpr));
  pugi::xml_node fonts = rpr.child("w:rFonts");
  EXPECT_STREQ("majorHAnsi", fonts.attribute("w:asciiTheme").value());
  EXPECT_STREQ("majorEastAsia", fonts.attribute("w:eastAsiaTheme").value());
  EXPECT_STREQ("majorHAnsi", fonts.attribute("w:hAnsiTheme").value());
  EXPECT_STREQ("majorBidi", fonts.attribute("w:cstheme").value());
  EXPECT_STREQ("en-US", rpr.child("w:lang").attribute("w:eastAsia").value());
  EXPECT_STREQ("ar-SA", rpr.child("w:lang").attribute("w:bidi").value());
  // The element has to be there and has to be empty; the next line alone would also pass if it
  // were missing, since a null node has no children.
  EXPECT_TRUE(defaults.child("w:pPrDefault"));
  EXPECT_FALSE(defaults.child("w:pPrDefault").first_child());

  // One list for two styles: Title and TitleChar are linked and must carry the same run
  // properties.
  const std::vector<std::string> titleRpr = {"w:rFonts", "w:spacing=-10", "w:kern=28", "w:sz=56",
                                             "w:szCs=56"};
  const struct {
    const char* id;
    const char* type;
    bool isDefault;
    std::vector<std::string> children;
  } kStyles[] = {
      {"Normal", "paragraph", true, {"w:name=Normal", "w:qFormat"}},
      {"DefaultParagraphFont",
       "character",
       true,
       {"w:name=Default Paragraph Font", "w:uiPriority=1", "w:semiHidden", "w:unhideWhenUsed"}},
      {"Title",
       "paragraph",
       false,
       {"w:name=Title", "w:basedOn=Normal", "w:next=Normal", "w:link=TitleChar", "w:uiPriority=10",
        "w:qFormat", "w:pPr", "w:rPr"}},
      {"TitleChar",
       "character",
       false,
       {"w:name=Title Char", "w:basedOn=DefaultParagraphFont", "w:link=Title", "w:uiPriority=10", "w:rPr"}},
  };
  for (const auto& want : kStyles) {
    // Looked up by id, so the order of the styles in the part is not checked, only the order of
    // the children inside each.
    pugi::xml_node style = styles.find_child_by_attribute("w:style", "w:styleId", want.id);
    ASSERT_TRUE(style) << want.id;
    EXPECT_STREQ(want.type, style.attribute("w:type").value()) << want.id;
    // as_bool gives false for a missing attribute, so the styles that are not defaults may simply
    // leave w:default out.
    EXPECT_EQ(want.isDefault, style.attribute("w:default").as_bool()) << want.id;
    EXPECT_EQ(want.children, shape(style)) << want.id;
    // The branch cannot hide a lost w:rPr: the child lists of Title and TitleChar compared just
    // above already demand one.
    if (style.child("w:rPr")) {
      EXPECT_EQ(titleRpr, shape(style.child("w:rPr"))) << want.id;
      EXPECT_STREQ("majorEastAsia",
                   style.child("w:rPr").child("w:rFonts").attribute("w:eastAsiaTheme").value());
    }
  }
  EXPECT_EQ((std::vector<std::string>{"w:contextualSpacing"}),
            shape(styles.find_child_by_attribute("w:style", "w:styleId", "Title").child("w:pPr")));
}

// White space counts only at the ends of a text, and it includes non-ASCII spaces. The last two
// cases form a pair: the same Chinese character with and without U+3000 after it, so a check of
// single bytes that misread part of a character would show.
TEST(DocumentText, PreserveMarksLeadingAndTrailingWhiteSpace) {
  const struct {
    const char* text;
    bool preserve;
  } kCases[] = {
      {"plain", false},
      {"inner space", false},
      {"", false},
      {" lead", true},
      {"trail ", true},
      {"line\n", true},  // inspector lines end in a line feed
      {"\ttab", true},
      {"\xC2\xA0nbsp", true},              // U+00A0
      {"\xE4\xB8\xAD\xE3\x80\x80", true},  // 中 then U+3000 ideographic space
      {"\xE4\xB8\xAD", false},             // 中 alone
  };
  for (const auto& c : kCases) {
    // The rule is tested by itself first and then through DocumentXml, which has to apply it to
    // the element it writes.
    EXPECT_EQ(c.preserve, NeedsPreserve(c.text)) << '"' << c.text << '"';
    Document doc;
    doc.AddParagraph().AddRun().AddText(c.text);
    const auto paras = ReadParagraphs(doc.DocumentXml());
    ASSERT_EQ(1u, paras.size());
    // " lead" is expected as "T*: lead" and "plain" as "T:plain"; the text must come back
    // unchanged either way.
    EXPECT_EQ((std::vector<std::string>{(c.preserve ? "T*:" : "T:") + std::string(c.text)}), paras[0].items);
  }
}

TEST(DocumentText, UserTextIsEscapedAndKeptWellFormed) {
  // The literals around \xFF and \xBD are split because a hex escape runs on over following hex
  // digits: written in one piece, the "b" of "byte" would be taken into the escape.
  const struct {
    const char* in;
    const char* out;  // what a reader gets back
  } kCases[] = {
      {"<b>A & B</b>", "<b>A & B</b>"},
      {"\"quoted\" 'single'", "\"quoted\" 'single'"},
      {"]]> and &amp;", "]]> and &amp;"},
      {"bell\x07here\x0B", "bellhere"},  // control characters are not XML
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},  // invalid UTF-8 becomes U+FFFD
  };
  for (const auto& c : kCases) {
    Document doc;
    // The same input goes into the title, the style id and the text, which covers attribute values
    // as well as element contents, in two different parts.
    doc.properties.title = c.in;
    doc.AddParagraph(c.in).AddRun().AddText(c.in);
    const std::string xml = doc.DocumentXml();
    EXPECT_EQ("", XmlError(xml)) << c.in;
    EXPECT_EQ("", XmlError(CorePropertiesXml(doc.properties))) << c.in;
    const auto paras = ReadParagraphs(xml);
    ASSERT_EQ(1u, paras.size());
    // "T:" without the star holds for "bell\x07here\x0B" too: the control character at its end is
    // dropped before the ends are looked at.
    EXPECT_EQ((std::vector<std::string>{"T:" + std::string(c.out)}), paras[0].items);
    EXPECT_EQ((std::vector<std::string>{"pStyle=" + std::string(c.out)}), paras[0].props);
  }
}

// The main part as an XML tree writes it: the reference for the text that
// DocumentXml writes straight.
std::string TreeXml(const Document& d) {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "w:document");
  root.append_attribute("xmlns:w") = kNsW;
  root.append_attribute("xmlns:r") = kNsR;
  pugi::xml_node body = root.append_child("w:body");
  for (const Paragraph& para : d.paragraphs) {
    pugi::xml_node p = body.append_child("w:p");
    // The w:pPr element appears only when it will have a child, matching the reader test that
    // expects no properties for a bare paragraph.
    if (!para.style.empty() || para.justification != Justification::kNone) {
      pugi::xml_node ppr = p.append_child("w:pPr");
      if (!para.style.empty())
        ppr.append_child("w:pStyle").append_attribute("w:val") = CleanXmlText(para.style).c_str();
      // Indexed by the value of Justification, so the order here must follow the enum; kNone has
      // no text and is kept out by the test below.
      const char* jc[] = {nullptr, "left", "center", "right", "both"};
      if (para.justification != Justification::kNone)
        ppr.append_child("w:jc").append_attribute("w:val") = jc[static_cast<int>(para.justification)];
    }
    for (const Run& run : para.runs) {
      pugi::xml_node r = p.append_child("w:r");
      for (const RunItem& item : run.items) {
        if (std::holds_alternative<Break>(item)) {
          r.append_child("w:br");
          continue;
        }
        // Cleaning comes before NeedsPreserve: dropping a control character at the end can expose
        // a space that then needs the attribute, as "a \x07" turns into "a ".
        const std::string text = CleanXmlText(std::get<std::string>(item));
        pugi::xml_node t = r.append_child("w:t");
        if (NeedsPreserve(text)) t.append_attribute("xml:space") = "preserve";
        t.text() = text.c_str();
      }
    }
  }
  return SerializeXml(doc);
}

// Compares bytes, not parsed values, because parsing hides differences: an XML reader turns a bare
// carriage return into a line feed, and tabs and line feeds inside an attribute into spaces. Each
// text is used as a style id and as run text, so both kinds of escaping are compared with what
// pugixml writes.
TEST(DocumentText, SameBytesAsAnXmlTree) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"plain Chinese", "杭州市某某商贸有限公司"},
      {"empty", ""},
      {"markup characters", "<b>A & B</b> ]]>"},
      {"quotes", "\"quoted\" 'single'"},
      {"white space inside and at the ends", " a\tb\nc\rd "},
      {"control characters and bad bytes", "bell\x07here\x0B bad\xFF"},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.AddParagraph();                                   // no properties, no runs
    doc.AddParagraph(c.text, Justification::kRight);      // a style from the text
    doc.AddParagraph("", Justification::kBoth).AddRun();  // an empty run
    Paragraph& p = doc.AddParagraph(c.text);
    // The added line feed and, in the next run, the added leading space make sure that every case,
    // even the plain ones, also goes through the xml:space="preserve" path.
    p.AddRun().AddText(c.text).AddBreak().AddText(c.text + "\n").AddBreak();
    p.AddRun().AddText(" " + c.text);
    EXPECT_EQ(doc.DocumentXml(), TreeXml(doc)) << c.what;
  }
  // Without paragraphs the body is an empty element, which the direct writer has to spell just as
  // pugixml does.
  EXPECT_EQ(Document().DocumentXml(), TreeXml(Document())) << "no paragraphs";
  EXPECT_EQ(SampleDocument().DocumentXml(), TreeXml(SampleDocument()));
}

TEST(DocumentSave, ReplacesTheFileAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const auto path = dir.path() / "out.docx";
  // The stream is a temporary that closes at the end of the statement, so the old file is complete
  // before Save replaces it.
  std::ofstream(path) << "old contents";
  ASSERT_TRUE(SampleDocument().Save(path.string()).ok());
  EXPECT_EQ(3u, ReadParagraphs(ReadZip(path.string())["word/document.xml"]).size());
  size_t files = 0;
  // Save goes through a temporary file in this same directory; finding out.docx and nothing else
  // shows that it was renamed and not copied.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ("out.docx", e.path().filename().string());
  }
  EXPECT_EQ(1u, files);
}

TEST(DocumentSave, FailureIsReportedAndLeavesNothing) {
  TempDir dir;
  // The parent directory does not exist, so not even the temporary file beside the target can be
  // created.
  const auto path = dir.path() / "missing" / "out.docx";
  base::Status st = SampleDocument().Save(path.string());
  ASSERT_FALSE(st.ok());
  // "missing" occurs only in the path, so the message must say which file it is about.
  EXPECT_NE(std::string::npos, st.error().find("missing")) << st.error();
  // Also shows that Save does not create missing parent directories.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace docx
