#include "platform/open_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Puts a fake xdg-open first on PATH that appends its arguments, one per
// line as <arg>, then "end", to a record file in one write. Written into the
// file "mode": "fail" makes it exit with status 4 at once, "block" makes it
// wait for the file "release" first. Restores PATH and the working directory
// afterwards.
class OpenDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lotvane-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "bin");
    record_ = dir_ / "record.txt";
    const fs::path fake = dir_ / "bin" / "xdg-open";
    std::ofstream(fake) << "#!/bin/sh\n"
                           "dir='"
                        << dir_.string() << "'\n"
                        << "mode=$(cat \"$dir/mode\" 2>/dev/null)\n"
                           "[ \"$mode\" = fail ] && exit 4\n"
                           "i=0\n"
                           "while [ \"$mode\" = block ] && [ ! -e \"$dir/release\" ] && [ $i -lt 300 ]; do\n"
                           "  sleep 0.1; i=$((i + 1))\n"
                           "done\n"
                           "out=\n"
                           "for a in \"$@\"; do out=\"$out<$a>\n\"; done\n"
                           "printf '%send\\n' \"$out\" >> \"$dir/record.txt\"\n";
    fs::permissions(fake, fs::perms::owner_all);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    oldCwd_ = fs::current_path();
    setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  void SetMode(const char* mode) { std::ofstream(dir_ / "mode") << mode; }

  fs::path MakeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "document";
    return path;
  }

  // What the fake recorded once a call has finished (what is there after 10 s
  // otherwise); the record starts afresh.
  std::string Recorded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    do {
      std::ifstream in(record_);
      std::stringstream buf;
      buf << in.rdbuf();
      text = buf.str();
      if (text.ends_with("end\n")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    fs::remove(record_);
    return text;
  }

  fs::path dir_;
  fs::path record_;
  std::string oldPath_;
  fs::path oldCwd_;
};

TEST_F(OpenDocumentTest, PassesThePathAsOneUnchangedArgument) {
  // Names a shell would split or run, each of which must arrive whole.
  const char* names[] = {
      "doc/2019年03月28日15时07分53秒.docx",
      "with space; touch INJECTED.docx",
      "quote'\"$(touch INJECTED)`x`.docx",
  };
  for (const char* name : names) {
    const fs::path file = MakeFile(dir_ / name);
    auto st = OpenDocument(file.string());
    ASSERT_TRUE(st.ok()) << name << ": " << st.error();
    EXPECT_EQ(Recorded(), "<" + file.string() + ">\nend\n") << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "INJECTED"));
  EXPECT_FALSE(fs::exists(dir_ / "INJECTED.docx"));
}

// A relative path is taken from the working directory and handed over in
// absolute form, so that a leading "-" cannot pass for an option.
TEST_F(OpenDocumentTest, RelativePathArrivesAbsolute) {
  fs::current_path(dir_);
  MakeFile(dir_ / "-v.docx");
  auto st = OpenDocument("-v.docx");
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(Recorded(), "<" + (dir_ / "-v.docx").string() + ">\nend\n");
}

TEST_F(OpenDocumentTest, MissingDocumentIsAnErrorAndStartsNothing) {
  MakeFile(dir_ / "doc" / "present.docx");
  const std::string missing[] = {(dir_ / "doc" / "gone.docx").string(), (dir_ / "doc").string(), ""};
  for (const auto& path : missing) {
    EXPECT_FALSE(OpenDocument(path).ok()) << path;
  }
  // The next real open is the only thing the fake ever records.
  ASSERT_TRUE(OpenDocument((dir_ / "doc" / "present.docx").string()).ok());
  EXPECT_EQ(Recorded(), "<" + (dir_ / "doc" / "present.docx").string() + ">\nend\n");
}

// The opener gives up at once, as xdg-open does when no application is
// registered for the type: that is a failure, not an opened document.
TEST_F(OpenDocumentTest, OpenerThatFailsIsAnError) {
  const fs::path file = MakeFile(dir_ / "a.docx");
  SetMode("fail");
  auto st = OpenDocument(file.string());
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("exit status 4"), std::string::npos) << st.error();
}

// An opener that runs on (as with desktops where xdg-open waits for the
// application) is left running: the call returns OK before it has finished.
TEST_F(OpenDocumentTest, DoesNotWaitForTheApplication) {
  const fs::path file = MakeFile(dir_ / "a.docx");
  SetMode("block");
  ASSERT_TRUE(OpenDocument(file.string()).ok());
  EXPECT_FALSE(fs::exists(record_)) << "returned only after the opener had finished";
  std::ofstream(dir_ / "release") << "";
  EXPECT_EQ(Recorded(), "<" + file.string() + ">\nend\n");
}

TEST_F(OpenDocumentTest, NoOpenerOnPathIsAnError) {
  const fs::path file = MakeFile(dir_ / "a.docx");
  setenv("PATH", (dir_ / "nothing-here").string().c_str(), 1);
  auto st = OpenDocument(file.string());
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("xdg-open"), std::string::npos) << st.error();
}

}  // namespace
}  // namespace platform
