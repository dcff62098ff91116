#include "base/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(IsDocName, AcceptsOnlyPlainDocumentNames) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"2019年03月28日15时07分53秒.docx", true},  // what the draw writes
      {"2019年03月28日15时07分53秒_2.docx", true},
      {"a.docx", true},
      {".docx", false},         // nothing before the extension
      {".hidden.docx", false},  // hidden, and the work files' prefix
      {"run.sh", false},        // another type
      {"x.exe", false},
      {"x.docx.exe", false},
      {"x.DOCX", false},        // the draw writes lower case only
      {"../core.docx", false},  // leaves the folder
      {"sub/a.docx", false},
      {"sub\\a.docx", false},
      {"C:a.docx", false},       // drive-relative on Windows
      {"a.docx:stream", false},  // an NTFS stream
      {"a\nb.docx", false},      // control character
      {"a?.docx", false},        // refused by Windows
      {"a*.docx", false},
      {"a|b.docx", false},
      {"nul.docx", false},  // Windows devices, any case
      {"Con.docx", false},
      {"com1.docx", false},
      {"LPT9.docx", false},
      {"console.docx", true},  // only the exact device names
      {"com10.docx", true},
      {std::string("a\xff.docx"), false},    // not UTF-8
      {std::string("a\0b.docx", 8), false},  // a zero byte cuts the name short
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ok, IsDocName(c.name)) << c.name;
}

TEST(IsPlainFileName, EndsNotInDotOrSpace) {
  // Windows drops a final dot or space, naming another file than asked.
  EXPECT_FALSE(IsPlainFileName("备份.zip."));
  EXPECT_FALSE(IsPlainFileName("备份.zip "));
  EXPECT_FALSE(IsPlainFileName(".."));
  EXPECT_TRUE(IsPlainFileName("备份_20261215_185149.zip"));
}

}  // namespace
}  // namespace base
