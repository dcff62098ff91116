// A small WordprocessingML (.docx) writer: a document is a list of paragraphs,
// a paragraph a list of runs, a run a list of texts and line breaks. Values
// only; one Document per thread.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace docx {

// A line break inside a run (<w:br/>).
struct Break {
  bool operator==(const Break&) const = default;
};

// One item of a run: a text element (<w:t>) or a line break.
using RunItem = std::variant<std::string, Break>;

struct Run {
  std::vector<RunItem> items;

  Run& AddText(std::string text);
  Run& AddBreak();
};

enum class Justification { kNone, kLeft, kCenter, kRight, kBoth };

struct Paragraph {
  std::string style;  // paragraph style id; empty: none
  Justification justification = Justification::kNone;
  std::vector<Run> runs;

  // The new run stays valid until the next run is added to this paragraph.
  Run& AddRun();
};

// The core properties of the package.
struct Properties {
  std::string title;
  std::string creator;
  std::string created;  // W3CDTF in UTC, "2019-03-28T07:07:53Z"; empty: left out
};

struct Document {
  Properties properties;
  std::vector<Paragraph> paragraphs;

  // The new paragraph stays valid until the next paragraph is added.
  Paragraph& AddParagraph(std::string style = {}, Justification justification = Justification::kNone);

  // The main document part, word/document.xml.
  std::string DocumentXml() const;

  // The whole package as the bytes of a zip file; the libzip error otherwise.
  base::Result<std::string> Package() const;

  // Writes the package to a temporary file beside `path` and renames it to
  // `path`, replacing a file of that name. On failure nothing is left behind
  // but a file that was already at `path`, and the error says why.
  base::Status Save(const std::string& path) const;
};

}  // namespace docx
