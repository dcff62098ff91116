// Test helpers: reads a written .docx back (libzip) and summarises its main
// document part (pugixml), and checks well-formedness with expat.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <expat.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

namespace docx::testing {

// Every entry of the zip file at `path`, name to contents; empty (and a test
// failure) when it cannot be read.
inline std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::map<std::string, std::string> entries;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (za == nullptr) {
    ADD_FAILURE() << "cannot open " << path << " as zip, error " << err;
    return entries;
  }
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, i, 0);
    if (f == nullptr || zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
      ADD_FAILURE() << "cannot read " << st.name;
    }
    if (f != nullptr) zip_fclose(f);
    entries[st.name] = std::move(data);
  }
  zip_close(za);
  return entries;
}

// Empty when `xml` is well-formed; expat's complaint otherwise.
inline std::string XmlError(const std::string& xml) {
  XML_Parser p = XML_ParserCreate("UTF-8");
  std::string error;
  if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR) {
    error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(p));
  }
  XML_ParserFree(p);
  return error;
}

// One paragraph of word/document.xml. Items of all runs in order: "BR" for a
// break, "T:" + text for a text element, "T*:" + text when it carries
// xml:space="preserve".
struct ParagraphView {
  std::vector<std::string> props;  // "pStyle=Title", "jc=center" in document order
  size_t runs = 0;
  std::vector<std::string> items;
};

inline std::vector<ParagraphView> ReadParagraphs(const std::string& documentXml) {
  std::vector<ParagraphView> out;
  pugi::xml_document doc;
  // Keep whitespace-only texts so padding can be checked.
  pugi::xml_parse_result parsed =
      doc.load_buffer(documentXml.data(), documentXml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  EXPECT_TRUE(parsed) << parsed.description();
  pugi::xml_node body = doc.child("w:document").child("w:body");
  EXPECT_TRUE(body) << "no w:document/w:body";
  for (pugi::xml_node p : body.children("w:p")) {
    ParagraphView view;
    for (pugi::xml_node prop : p.child("w:pPr").children()) {
      view.props.push_back(std::string(prop.name() + 2) + "=" + prop.attribute("w:val").value());
    }
    for (pugi::xml_node r : p.children("w:r")) {
      ++view.runs;
      for (pugi::xml_node item : r.children()) {
        const std::string name = item.name();
        if (name == "w:br") {
          view.items.push_back("BR");
        } else if (name == "w:t") {
          const bool preserve = std::string(item.attribute("xml:space").value()) == "preserve";
          view.items.push_back((preserve ? "T*:" : "T:") + std::string(item.text().get()));
        } else {
          view.items.push_back("?" + name);
        }
      }
    }
    out.push_back(std::move(view));
  }
  return out;
}

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      path_ = base / ("lotvane-docx-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "-" + std::to_string(i));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace docx::testing
