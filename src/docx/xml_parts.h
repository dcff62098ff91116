// The XML parts of a .docx package other than the main document, and the
// pugixml helpers that every part is written with. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace docx {

struct Properties;

inline constexpr const char* kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Starts a part: the XML declaration and the root element named `root`.
pugi::xml_node StartPart(pugi::xml_document& doc, const char* root);

// The document as UTF-8 text without indentation.
std::string SerializeXml(const pugi::xml_document& doc);

// `text` made fit for XML 1.0 character data: bytes that are not valid UTF-8
// become U+FFFD; control characters other than tab, line feed and carriage
// return, surrogates, U+FFFE and U+FFFF are dropped.
std::string CleanXmlText(std::string_view text);

// True when `text` begins or ends with white space (space, tab, line feed,
// no-break or ideographic space, ...): such a <w:t> needs xml:space="preserve".
bool NeedsPreserve(std::string_view text);

// A part of the package: its name inside the zip and its content type.
struct PartType {
  std::string name;          // "word/document.xml"
  std::string content_type;  // empty: covered by a Default
};

// [Content_Types].xml: Defaults for rels and xml, an Override for every part.
std::string ContentTypesXml(const std::vector<PartType>& parts);
// _rels/.rels: the office document, core and extended properties.
std::string PackageRelsXml();
// word/_rels/document.xml.rels: styles, settings and numbering.
std::string DocumentRelsXml();
std::string StylesXml();
std::string SettingsXml();
std::string NumberingXml();
std::string CorePropertiesXml(const Properties& props);
std::string AppPropertiesXml();

}  // namespace docx
