/*
 * Builds the smaller XML parts of a .docx package, each as a finished string. A builder makes its
 * own pugi document, gets the declaration and root from StartPart, puts the namespaces on the
 * root, appends children in the order they are to be written, and hands the tree to SerializeXml.
 * Calls share no state. pugixml copies the names and values it is given, so temporary strings may
 * be passed in. The parts refer to each other by plain text: relationship targets, part names and
 * style ids have to match exactly.
 */
#include "docx/xml_parts.h"

#include "base/strings.h"
#include "docx/document.h"

namespace docx {

namespace {

constexpr const char* kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kNsPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
// A prefix ending in a slash: callers add the last segment, so "styles" gives
// ".../relationships/styles". The core properties type lies under a different root and is
// therefore kept whole in kRelCore.
constexpr const char* kRelOffice = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kRelCore =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

struct StringWriter : pugi::xml_writer {
  std::string out;
  // pugixml may deliver the output in several chunks, so each one is appended to what came before.
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Appends <name w:val="value"/>.
pugi::xml_node Val(pugi::xml_node parent, const char* name, const char* value) {
  pugi::xml_node n = parent.append_child(name);
  n.append_attribute("w:val") = value;
  // The handle lets a caller add more attributes to the element, as StylesXml does for w:lang.
  return n;
}

// `id` must be unique within its own part only, which is why both relationship parts can start at
// rId1. `target` is resolved against the folder of the part that owns the relationships.
void AppendRelationship(pugi::xml_node root, const char* id, const std::string& type, const char* target) {
  pugi::xml_node rel = root.append_child("Relationship");
  rel.append_attribute("Id") = id;
  rel.append_attribute("Type") = type.c_str();
  rel.append_attribute("Target") = target;
}

// The theme's major fonts for Latin, East Asian and complex-script text.
void MajorThemeFonts(pugi::xml_node rpr) {
  pugi::xml_node fonts = rpr.append_child("w:rFonts");
  fonts.append_attribute("w:asciiTheme") = "majorHAnsi";
  fonts.append_attribute("w:eastAsiaTheme") = "majorEastAsia";
  fonts.append_attribute("w:hAnsiTheme") = "majorHAnsi";
  fonts.append_attribute("w:cstheme") = "majorBidi";
}

// The run properties shared by "Title" and "TitleChar" (schema order).
void TitleRunProperties(pugi::xml_node style) {
  pugi::xml_node rpr = style.append_child("w:rPr");
  MajorThemeFonts(rpr);
  // Spacing is in twentieths of a point, so -10 tightens by 0.5 pt. The other three are in
  // half-points: kerning starts at 14 pt and the text is 28 pt.
  Val(rpr, "w:spacing", "-10");
  Val(rpr, "w:kern", "28");
  Val(rpr, "w:sz", "56");
  Val(rpr, "w:szCs", "56");
}

pugi::xml_node Style(pugi::xml_node root, const char* type, const char* id, const char* name,
                     bool isDefault) {
  pugi::xml_node style = root.append_child("w:style");
  style.append_attribute("w:type") = type;
  // The attribute is written only for the default style of a type; StylesXml marks one paragraph
  // and one character style.
  if (isDefault) style.append_attribute("w:default") = "1";
  style.append_attribute("w:styleId") = id;
  // The schema wants w:name ahead of the other children, so it is added here, before the caller
  // appends its own.
  Val(style, "w:name", name);
  return style;
}

void AppendCp(pugi::xml_node root, const char* name, const std::string& value) {
  // An empty value leaves the element out altogether. The test is made before cleaning, so a value
  // of nothing but dropped characters still gives an empty element.
  if (!value.empty()) root.append_child(name).text() = CleanXmlText(value).c_str();
}

}  // namespace

pugi::xml_node StartPart(pugi::xml_document& doc, const char* root) {
  // The declaration has to be appended before the root, since XML allows nothing ahead of it. The
  // returned node belongs to `doc` and is valid only as long as `doc` lives.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  return doc.append_child(root);
}

std::string SerializeXml(const pugi::xml_document& doc) {
  StringWriter w;
  // Raw format adds no line breaks or indentation. The second flag leaves out control characters
  // that pugixml would otherwise write as numeric references, most of which XML 1.0 forbids.
  doc.save(w, "", pugi::format_raw | pugi::format_skip_control_chars, pugi::encoding_utf8);
  // A member of a local is not moved implicitly on return, so without std::move the whole text
  // would be copied.
  return std::move(w.out);
}

std::string CleanXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = base::DecodeUtf8(text, i, &cp);
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Moves on by a single byte, so decoding resumes at the next one and a valid character after
      // a bad byte is kept.
      ++i;
      continue;
    }
    const bool allowed = (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') &&
                         !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
    // Copies the original bytes of the character; a dropped one leaves no gap, so "a", U+0001, "b"
    // becomes "ab".
    if (allowed) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

bool NeedsPreserve(std::string_view text) {
  const auto isSpace = [](char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
  };
  if (text.empty()) return false;
  char32_t first = 0, last = 0;
  // A first byte that does not decode counts as no space, and the end of the text is still
  // examined.
  if (base::DecodeUtf8(text, 0, &first) > 0 && isSpace(first)) return true;
  // Finds the lead byte of the last character, at most four bytes from the end. For "a" followed
  // by U+3000 (E3 80 80), start goes 3, 2, 1 and stops at E3.
  size_t start = text.size() - 1;  // step back over continuation bytes
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  // The decoded length must reach exactly to the end. In "a", space, 0x80 the search stops at the
  // space, whose length 1 is not the remaining 2, so the answer is false.
  return base::DecodeUtf8(text, start, &last) == text.size() - start && isSpace(last);
}

std::string ContentTypesXml(const std::vector<PartType>& parts) {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "Types");
  root.append_attribute("xmlns") = kNsContentTypes;
  const std::pair<const char*, const char*> defaults[] = {
      {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
      {"xml", "application/xml"},
  };
  for (const auto& [ext, type] : defaults) {
    pugi::xml_node d = root.append_child("Default");
    d.append_attribute("Extension") = ext;
    d.append_attribute("ContentType") = type;
  }
  for (const PartType& part : parts) {
    // Such a part takes its type from the Default for its extension, so it gets no Override.
    if (part.content_type.empty()) continue;
    pugi::xml_node o = root.append_child("Override");
    // Part names here are absolute while names in the zip are not: "word/document.xml" becomes
    // "/word/document.xml".
    o.append_attribute("PartName") = ("/" + part.name).c_str();
    o.append_attribute("ContentType") = part.content_type.c_str();
  }
  return SerializeXml(doc);
}

std::string PackageRelsXml() {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "Relationships");
  root.append_attribute("xmlns") = kNsPackageRels;
  AppendRelationship(root, "rId1", std::string(kRelOffice) + "officeDocument", "word/document.xml");
  AppendRelationship(root, "rId2", kRelCore, "docProps/core.xml");
  AppendRelationship(root, "rId3", std::string(kRelOffice) + "extended-properties", "docProps/app.xml");
  return SerializeXml(doc);
}

std::string DocumentRelsXml() {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "Relationships");
  root.append_attribute("xmlns") = kNsPackageRels;
  // Targets are relative to word/, the folder of document.xml, so this one means word/styles.xml.
  AppendRelationship(root, "rId1", std::string(kRelOffice) + "styles", "styles.xml");
  AppendRelationship(root, "rId2", std::string(kRelOffice) + "settings", "settings.xml");
  AppendRelationship(root, "rId3", std::string(kRelOffice) + "numbering", "numbering.xml");
  return SerializeXml(doc);
}

std::string StylesXml() {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "w:styles");
  root.append_attribute("xmlns:w") = kNsW;

  pugi::xml_node defaults = root.append_child("w:docDefaults");
  pugi::xml_node rpr = defaults.append_child("w:rPrDefault").append_child("w:rPr");
  MajorThemeFonts(rpr);
  // Half-points: the default text size is 12 pt.
  Val(rpr, "w:sz", "24");
  Val(rpr, "w:szCs", "24");
  pugi::xml_node lang = Val(rpr, "w:lang", "en-US");
  lang.append_attribute("w:eastAsia") = "en-US";
  lang.append_attribute("w:bidi") = "ar-SA";
  defaults.append_child("w:pPrDefault");

  pugi::xml_node normal = Style(root, "paragraph", "Normal", "Normal", true);
  normal.append_child("w:qFormat");

  pugi::xml_node font = Style(root, "character", "DefaultParagraphFont", "Default Paragraph Font", true);
  Val(font, "w:uiPriority", "1");
  font.append_child("w:semiHidden");
  font.append_child("w:unhideWhenUsed");

  pugi::xml_node title = Style(root, "paragraph", "Title", "Title", false);
  // References go by style id, not by display name. The children of a style follow the schema's
  // order: basedOn, next, link, uiPriority, qFormat, then pPr and rPr.
  Val(title, "w:basedOn", "Normal");
  Val(title, "w:next", "Normal");
  Val(title, "w:link", "TitleChar");
  Val(title, "w:uiPriority", "10");
  title.append_child("w:qFormat");
  title.append_child("w:pPr").append_child("w:contextualSpacing");
  TitleRunProperties(title);

  pugi::xml_node titleChar = Style(root, "character", "TitleChar", "Title Char", false);
  Val(titleChar, "w:basedOn", "DefaultParagraphFont");
  // The link has to run both ways for the paragraph and character styles to form a pair; both get
  // the same run properties.
  Val(titleChar, "w:link", "Title");
  Val(titleChar, "w:uiPriority", "10");
  TitleRunProperties(titleChar);
  return SerializeXml(doc);
}

std::string SettingsXml() {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "w:settings");
  root.append_attribute("xmlns:w") = kNsW;
  root.append_child("w:zoom").append_attribute("w:percent") = "100";
  // Twentieths of a point: a tab stop every 21 pt.
  Val(root, "w:defaultTabStop", "420");
  Val(root, "w:characterSpacingControl", "doNotCompress");
  pugi::xml_node compat = root.append_child("w:compat").append_child("w:compatSetting");
  compat.append_attribute("w:name") = "compatibilityMode";
  compat.append_attribute("w:uri") = "http://schemas.microsoft.com/office/word";
  // Mode 15 is that of Word 2013 and later; without the setting Word opens the document in
  // compatibility mode.
  compat.append_attribute("w:val") = "15";
  return SerializeXml(doc);
}

std::string NumberingXml() {
  pugi::xml_document doc;
  // A root with no definitions is enough, but the part must exist because DocumentRelsXml points
  // to it.
  StartPart(doc, "w:numbering").append_attribute("xmlns:w") = kNsW;
  return SerializeXml(doc);
}

std::string CorePropertiesXml(const Properties& props) {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "cp:coreProperties");
  root.append_attribute("xmlns:cp") =
      "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
  root.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
  root.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
  root.append_attribute("xmlns:dcmitype") = "http://purl.org/dc/dcmitype/";
  root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  AppendCp(root, "dc:title", props.title);
  AppendCp(root, "dc:creator", props.creator);
  for (const char* name : {"dcterms:created", "dcterms:modified"}) {
    // Both dates take the same value, so an empty one leaves out both elements.
    if (props.created.empty()) break;
    pugi::xml_node n = root.append_child(name);
    // The type's value uses the dcterms prefix, so the root must declare that namespace as well as
    // xsi.
    n.append_attribute("xsi:type") = "dcterms:W3CDTF";
    n.text() = CleanXmlText(props.created).c_str();
  }
  return SerializeXml(doc);
}

std::string AppPropertiesXml() {
  pugi::xml_document doc;
  pugi::xml_node root = StartPart(doc, "Properties");
  root.append_attribute("xmlns") =
      "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
  root.append_attribute("xmlns:vt") = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
  root.append_child("Application").text() = "Lotvane";
  return SerializeXml(doc);
}

}  // namespace docx
