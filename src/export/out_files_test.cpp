/*
 * Runs the naming and lookup functions on real files in a temporary working directory. One test
 * publishes onto names that are partly taken, the other asks for names that must be refused.
 */
#include "export/out_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"
#include "testing/u8path.h"

namespace exporting {
namespace {

using testing_support::ReadAll;
using testing_support::WriteAll;

using testing_support::U8Path;

TEST(OutFilesTest, PublishNeverReplacesAFile) {
  testing_support::TempWorkDir dir;
  ASSERT_TRUE(EnsureDir("export").ok());
  // Names of this second and the next already taken by files that must stay.
  const std::string when = NowStamp();
  // Takes the plain name and the "_2" name of one second. If the clock stays in that second,
  // Publish has to go on to "_3", "_4" and "_5"; if it moves on, the names start afresh. The
  // checks below hold in both cases.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    WriteAll(U8Path("export/" + DatedName("结果", when, "xlsx", attempt)), "keep" + std::to_string(attempt));
  }
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const std::string work = WorkPath("export", "xlsx");
    WriteAll(U8Path(work), "new" + std::to_string(i));
    auto name = Publish(work, "export", "结果", "xlsx");
    ASSERT_TRUE(name.ok()) << name.error();
    // insert reports false for a name seen before, so this fails if two calls return the same one.
    EXPECT_TRUE(names.insert(*name).second) << *name;
    EXPECT_EQ("new" + std::to_string(i), ReadAll(U8Path("export/" + *name)));
    // The work file must have been moved, not copied.
    EXPECT_FALSE(std::filesystem::exists(U8Path(work)));
  }
  // The files that held the names first still have their own content.
  EXPECT_EQ("keep1", ReadAll(U8Path("export/" + DatedName("结果", when, "xlsx", 1))));
  EXPECT_EQ("keep2", ReadAll(U8Path("export/" + DatedName("结果", when, "xlsx", 2))));
}

TEST(OutFilesTest, OnlyPlainNamesOfExistingFilesAreFound) {
  testing_support::TempWorkDir dir;
  ASSERT_TRUE(EnsureDir("backup").ok());
  WriteAll(U8Path("backup/备份_20261215_101010.zip"), "z");
  WriteAll(U8Path("backup/.work-1.zip"), "z");
  // Lies beside "backup", so "../core.zip" leads to a real file and is refused for its form, not
  // for being absent. The same goes for ".work-1.zip".
  WriteAll("core.zip", "z");
  EXPECT_EQ("backup/备份_20261215_101010.zip",
            ExistingFile("backup", "备份_20261215_101010.zip", "zip").value_or(""));
  const char* refused[] = {
      "../core.zip",                // leaves the folder
      "..\\core.zip",               // the same with the other separator
      "/tmp/x.zip",                 // absolute
      "C:x.zip",                    // drive-relative on Windows
      ".work-1.zip",                // a file being written
      "备份_20261215_101010.zip/",  // not a plain name
      "missing.zip",                // does not exist
      "备份_20261215_101010",       // wrong type
      "",
  };
  for (const char* name : refused) EXPECT_FALSE(ExistingFile("backup", name, "zip").has_value()) << name;
}

}  // namespace
}  // namespace exporting
