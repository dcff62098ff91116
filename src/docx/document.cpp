/*
 * Builds a word-processing document in memory and saves it as a zip package. Callers fill
 * paragraphs with runs, and runs with texts and breaks, in the order they are to appear. Saving
 * then goes through three stages: the body is written as XML, packed with the supporting parts
 * into an in-memory archive, and the finished bytes go to a temporary file that is renamed onto
 * the target. These stages only read the document, and a failure in packing or writing comes back
 * as an error before the target is touched.
 */
#include "docx/document.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string_view>
#include <thread>

#include <zip.h>

#include "docx/xml_parts.h"
#include "platform/files.h"

namespace docx {

namespace {

// nullptr means that no justification element is to be written, which DocumentXml also uses to
// decide whether the paragraph needs a properties block.
const char* JustificationValue(Justification j) {
  switch (j) {
    case Justification::kLeft:
      return "left";
    case Justification::kCenter:
      return "center";
    case Justification::kRight:
      return "right";
    case Justification::kBoth:
      return "both";
    case Justification::kNone:
      break;
  }
  return nullptr;
}

// Discarding closes an archive without writing its changes, which is what an early return from
// Package needs.
struct ZipDiscard {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct SourceFree {
  void operator()(zip_source_t* src) const { zip_source_free(src); }
};

// The message is copied into the string because libzip's text belongs to `err` and is gone after
// zip_error_fini.
std::string ZipErrorText(const char* what, zip_error_t* err) {
  return std::string(what) + ": " + zip_error_strerror(err);
}

// Reads the whole of a written in-memory source.
base::Result<std::string> ReadSource(zip_source_t* src) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_open(src) < 0) return base::Err(ZipErrorText("zip read", zip_source_error(src)));
  std::string bytes;
  if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) bytes.resize(st.size);
  const zip_int64_t got = zip_source_read(src, bytes.data(), bytes.size());
  // Closed before the result is judged, so a failed read does not leave the source open.
  zip_source_close(src);
  if (got < 0 || static_cast<zip_uint64_t>(got) != bytes.size()) return base::Err("zip read: short read");
  return bytes;
}

// Character data: "&", "<" and ">" as references (the text is clean already).
void AppendEscapedText(std::string& out, std::string_view text) {
  // `run` is the start of the stretch not yet copied, so plain text is appended in blocks. For
  // "a<b" the loop copies "a", adds the reference and sets `run` to 2; the append after the loop
  // copies "b".
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* ref = nullptr;
    switch (text[i]) {
      case '&':
        ref = "&amp;";
        break;
      case '<':
        ref = "&lt;";
        break;
      case '>':
        ref = "&gt;";
        break;
      default:
        // This continues the for loop, not the switch, leaving the character in the pending
        // stretch.
        continue;
    }
    out.append(text.data() + run, i - run);
    out += ref;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// An attribute value in double quotes: "&", "<" and the quote as references;
// the tab, line feed and carriage return left out, as the XML tree did.
void AppendEscapedAttribute(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        out += c;
    }
  }
}

// Creates `path` only when no file of that name exists. nullptr and errno set otherwise.
std::FILE* CreateExclusive(const std::string& path) { return platform::CreateExclusive(path); }

std::filesystem::path Utf8Path(const std::string& path) {
  // Going through u8string makes the bytes be read as UTF-8 on every platform; a plain narrow
  // string would be taken in the local code page on Windows.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

Run& Run::AddText(std::string text) {
  // Texts and breaks share one list, so their order here is their order in the XML. Returning the
  // run lets calls be chained.
  items.emplace_back(std::move(text));
  return *this;
}

Run& Run::AddBreak() {
  items.emplace_back(Break{});
  return *this;
}

Run& Paragraph::AddRun() { return runs.emplace_back(); }

Paragraph& Document::AddParagraph(std::string style, Justification justification) {
  Paragraph& p = paragraphs.emplace_back();
  p.style = std::move(style);
  p.justification = justification;
  return p;
}

std::string Document::DocumentXml() const {
  // Written straight into the text, not through an XML tree: a large draw's
  // document has tens of thousands of lines, and the tree cost several times
  // the text. The bytes are those the tree gave (format_raw).
  size_t hint = 512;
  // Only an estimate for reserve: one paragraph with one run of a 10-byte text gives 512 + 64 + 32
  // + 10 = 618. A low guess costs a reallocation, not correctness.
  for (const Paragraph& para : paragraphs) {
    hint += 64;
    for (const Run& run : para.runs) {
      for (const RunItem& item : run.items) {
        const auto* text = std::get_if<std::string>(&item);
        hint += 32 + (text ? text->size() : 0);
      }
    }
  }
  std::string out;
  out.reserve(hint);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  out += "<w:document xmlns:w=\"";
  out += kNsW;
  out += "\" xmlns:r=\"";
  out += kNsR;
  out += "\">";
  if (paragraphs.empty()) {
    out += "<w:body/></w:document>";
    return out;
  }
  out += "<w:body>";
  for (const Paragraph& para : paragraphs) {
    const char* jc = JustificationValue(para.justification);
    const bool props = !para.style.empty() || jc != nullptr;
    // The short form is for a paragraph with nothing to say at all; one with a style or
    // justification but no runs still gets its properties.
    if (!props && para.runs.empty()) {
      out += "<w:p/>";
      continue;
    }
    out += "<w:p>";
    if (props) {
      out += "<w:pPr>";  // style first, justification second
      if (!para.style.empty()) {
        out += "<w:pStyle w:val=\"";
        AppendEscapedAttribute(out, CleanXmlText(para.style));
        out += "\"/>";
      }
      if (jc != nullptr) {
        out += "<w:jc w:val=\"";
        out += jc;
        out += "\"/>";
      }
      out += "</w:pPr>";
    }
    for (const Run& run : para.runs) {
      if (run.items.empty()) {
        out += "<w:r/>";
        continue;
      }
      out += "<w:r>";
      for (const RunItem& item : run.items) {
        if (std::holds_alternative<Break>(item)) {
          out += "<w:br/>";
          continue;
        }
        // Cleaning comes first, so that the white space test and the escaping both see exactly the
        // text that will be written.
        const std::string text = CleanXmlText(std::get<std::string>(item));
        // Without the attribute, a reader may drop white space at the ends of the text.
        out += NeedsPreserve(text) ? "<w:t xml:space=\"preserve\">" : "<w:t>";
        AppendEscapedText(out, text);
        out += "</w:t>";
      }
      out += "</w:r>";
    }
    out += "</w:p>";
  }
  out += "</w:body></w:document>";
  return out;
}

base::Result<std::string> Document::Package() const {
  struct Part {
    PartType type;
    std::string xml;
  };
  // The first entry starts empty because its XML lists the types of all the parts, known only once
  // this table is complete. It is filled in by index below, so it must stay first. The table must
  // also outlive the archive, which reads the XML from these strings.
  std::vector<Part> parts = {
      {{"[Content_Types].xml", ""}, ""},
      {{"_rels/.rels", ""}, PackageRelsXml()},
      {{"word/document.xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
       DocumentXml()},
      {{"word/_rels/document.xml.rels", ""}, DocumentRelsXml()},
      {{"word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
       StylesXml()},
      {{"word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
       SettingsXml()},
      {{"word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"},
       NumberingXml()},
      {{"docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
       CorePropertiesXml(properties)},
      {{"docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
       AppPropertiesXml()},
  };
  std::vector<PartType> types;
  for (const Part& part : parts) types.push_back(part.type);
  parts[0].xml = ContentTypesXml(types);

  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_source_t, SourceFree> mem(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!mem) {
    std::string text = ZipErrorText("zip buffer", &err);
    zip_error_fini(&err);
    return base::Err(text);
  }
  // The source now has two references: one for `mem`, and one that a successful open hands to the
  // archive. As `za` is declared after `mem`, an early return discards the archive before the last
  // reference goes.
  zip_source_keep(mem.get());  // stays ours after zip_close
  std::unique_ptr<zip_t, ZipDiscard> za(zip_open_from_source(mem.get(), ZIP_TRUNCATE, &err));
  if (!za) {
    zip_source_free(mem.get());  // drop the reference zip_open_from_source did not take
    std::string text = ZipErrorText("zip open", &err);
    zip_error_fini(&err);
    return base::Err(text);
  }
  for (const Part& part : parts) {
    // The final 0 tells libzip not to free the bytes. It does not copy them either, so `parts`
    // must stay unchanged until zip_close has read them.
    zip_source_t* src = zip_source_buffer(za.get(), part.xml.data(), part.xml.size(), 0);
    const zip_int64_t index =
        src == nullptr ? -1 : zip_file_add(za.get(), part.type.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    // A successful add hands `src` to the archive, so it is freed here only when the add failed;
    // freeing it after a success would release it twice.
    if (index < 0) {
      if (src != nullptr) zip_source_free(src);
      return base::Err(std::string("zip add ") + part.type.name + ": " + zip_strerror(za.get()));
    }
    // The fastest level: libzip's default, the best, took most of a large
    // draw's document time, and the parts (a few line shapes repeated) pack
    // about as small either way (bench/README.md, "Draws by ratio").
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) < 0)
      return base::Err(std::string("zip compression ") + part.type.name + ": " + zip_strerror(za.get()));
  }
  // The parts are compressed and written here, not when they were added. On failure the archive
  // stays open, so `za` must still own it and discard it.
  if (zip_close(za.get()) < 0) return base::Err(std::string("zip close: ") + zip_strerror(za.get()));
  za.release();  // closed and freed by zip_close
  return ReadSource(mem.get());
}

base::Status Document::Save(const std::string& path) const {
  auto bytes = Package();
  if (!bytes.ok()) return base::Err(bytes.error());

  // A fresh name beside the target, so the rename stays within one directory.
  const std::filesystem::path target = Utf8Path(path);
  // Mixing in the thread id gives threads that save at the same clock tick different names.
  // Uniqueness does not depend on it, as the exclusive creation below settles any clash.
  std::mt19937_64 rng(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      std::hash<std::thread::id>()(std::this_thread::get_id()));
  std::string tmp;
  std::FILE* f = nullptr;
  for (int attempt = 0; attempt < 100 && f == nullptr; ++attempt) {
    char suffix[24];
    // A dot, 16 hex digits, ".tmp" and the terminating NUL take 22 of the 24 bytes.
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    tmp = path + suffix;
    f = CreateExclusive(tmp);
    // Only a name already taken is worth another try; a missing directory or a refused permission
    // would fail the same way each time.
    if (f == nullptr && errno != EEXIST) return base::Err("create " + tmp + ": " + std::strerror(errno));
  }
  if (f == nullptr) return base::Err("create " + tmp + ": no free temporary name");

  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
  // Saved at once, because fclose may overwrite errno.
  const int writeErrno = errno;
  // fclose flushes what is still buffered, so a full disk may show only here. It runs even after a
  // failed write, to release the handle before the file is removed.
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(Utf8Path(tmp), ec);
    return base::Err("write " + tmp + ": " + std::strerror(written ? errno : writeErrno));
  }
  // Replaces a file already at the target, which until this point still holds its old content.
  std::filesystem::rename(Utf8Path(tmp), target, ec);
  if (ec) {
    // A separate code for the clean-up, since remove would overwrite the reason for the failed
    // rename that the message reports.
    std::error_code ignored;
    std::filesystem::remove(Utf8Path(tmp), ignored);
    return base::Err("rename " + tmp + " to " + path + ": " + ec.message());
  }
  return base::Status::Ok();
}

}  // namespace docx
