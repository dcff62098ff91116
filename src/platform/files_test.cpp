#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path U8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string ReadAll(const std::string& path) {
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return "<cannot open>";
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

void Write(const std::string& path, const std::string& text) {
  std::FILE* f = OpenFile(path, "wb");
  ASSERT_NE(nullptr, f) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Result documents carry Chinese names; whatever code page the system uses for
// narrow names, the file must get exactly this name, and a second claim of it
// must fail without touching the first file's bytes.
TEST(CreateExclusive, ChineseNameOnceAndNeverTruncated) {
  testing_support::TempWorkDir dir;
  const struct {
    std::string name;
  } cases[] = {
      {"2019年03月28日15时07分53秒.docx"},
      {"2019年03月28日15时07分53秒-2.docx"},
      {"plain.docx"},
  };
  for (const auto& c : cases) {
    std::FILE* f = CreateExclusive(c.name);
    ASSERT_NE(nullptr, f) << c.name << ": " << std::strerror(errno);
    ASSERT_EQ(3u, std::fwrite("abc", 1, 3, f));
    ASSERT_EQ(0, std::fclose(f));

    errno = 0;
    EXPECT_EQ(nullptr, CreateExclusive(c.name)) << c.name;
    EXPECT_EQ(EEXIST, errno) << c.name;
    EXPECT_EQ("abc", ReadAll(c.name)) << c.name;
    EXPECT_TRUE(fs::is_regular_file(U8(c.name))) << c.name;
  }
  // The names on disk are the UTF-8 names given, nothing else.
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::u8string n = entry.path().filename().u8string();
    const std::string name(n.begin(), n.end());
    EXPECT_TRUE(name == cases[0].name || name == cases[1].name || name == cases[2].name) << name;
    ++seen;
  }
  EXPECT_EQ(std::size(cases), seen);
}

TEST(CreateExclusive, MissingDirectoryIsAnErrorOtherThanTaken) {
  testing_support::TempWorkDir dir;
  errno = 0;
  EXPECT_EQ(nullptr, CreateExclusive("没有/文件.docx"));
  EXPECT_NE(0, errno);
  EXPECT_NE(EEXIST, errno);
}

// The identity of the kept database handles: the same file keeps it, a file
// put in its place by rename gets another, a missing file has none.
TEST(FileIdentity, FollowsTheFileNotTheName) {
  testing_support::TempWorkDir dir;
  Write("核心.db", "one");
  Write("other.db", "two");
  uint64_t v1 = 0, i1 = 0, v2 = 0, i2 = 0, v3 = 0, i3 = 0;
  ASSERT_TRUE(FileIdentity("核心.db", &v1, &i1));
  ASSERT_TRUE(FileIdentity("核心.db", &v2, &i2));
  EXPECT_EQ(v1, v2);
  EXPECT_EQ(i1, i2);
  EXPECT_NE(0u, i1);

  fs::rename(U8("other.db"), U8("核心.db"));
  ASSERT_TRUE(FileIdentity("核心.db", &v3, &i3));
  EXPECT_FALSE(v3 == v1 && i3 == i1);
  EXPECT_EQ("two", ReadAll("核心.db"));

  EXPECT_FALSE(FileIdentity("missing.db", &v3, &i3));
}

}  // namespace
}  // namespace platform
