#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "log/dirs.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono;

TEST(LogLine, ValuesAreBareOrQuoted) {
  struct Case {
    const char* msg;
    const char* want;  // the part after "level=info"
  } cases[] = {
      {"Starting", " msg=Starting"},                          // one word: bare
      {"a-b.c_d/e@f^g+h", " msg=a-b.c_d/e@f^g+h"},            // every bare character
      {"Starting ....", " msg=\"Starting ....\""},            // a space: quoted
      {"no dir![logs]\n", " msg=\"no dir![logs]\\n\""},       // line feed as \n
      {"say \"hi\" \\ \t\r", " msg=\"say \\\"hi\\\" \\\\ \\t\\r\""},
      {"组长人数不足", " msg=\"组长人数不足\""},              // Chinese unescaped, quoted
      {"bad\x01" "byte\xff", " msg=\"bad\\x01byte\\xff\""},   // control and invalid bytes
      {"", ""},                                               // empty: no msg pair
  };
  const auto when = system_clock::now();
  const std::string prefix = "time=\"" + logging::Rfc3339Seconds(when) + "\" level=info";
  for (const auto& c : cases) {
    EXPECT_EQ(logging::FormatLine(when, logging::Level::Info, c.msg), prefix + c.want + "\n") << c.msg;
  }
}

TEST(LogLine, TimeHasSecondsAndZone) {
  const std::string t = logging::Rfc3339Seconds(system_clock::now());
  // 2019-05-10T09:30:00+08:00 or ...Z
  ASSERT_GE(t.size(), 20u);
  EXPECT_EQ(t[10], 'T');
  EXPECT_TRUE(t.back() == 'Z' || t[t.size() - 6] == '+' || t[t.size() - 6] == '-') << t;
  const std::string line = logging::FormatLine(system_clock::now(), logging::Level::Fatal, "x");
  EXPECT_NE(line.find("\" level=fatal msg=x\n"), std::string::npos) << line;
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LogFile, InitLogCreatesTheDaysFileAndRemovesOnlyOldFiles) {
  testing_support::TempWorkDir dir;
  std::filesystem::create_directory("logs");
  const auto now = std::filesystem::file_time_type::clock::now();
  for (auto [name, age] : {std::pair{"old.log", 91}, std::pair{"recent.log", 89}}) {
    std::ofstream("logs/" + std::string(name)) << "x";
    std::filesystem::last_write_time("logs/" + std::string(name), now - hours(24 * age));
  }
  logging::InitLog();
  logging::Info("Starting ....");
  logging::SetOutput(nullptr);

  EXPECT_FALSE(std::filesystem::exists("logs/old.log"));
  EXPECT_TRUE(std::filesystem::exists("logs/recent.log"));
  const std::string text = ReadAll("logs/" + logging::DayFileName(system_clock::now()));
  EXPECT_NE(text.find("level=info msg=\"remove ./logs/old.log \"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("msg=\"Starting ....\"\n"), std::string::npos);
  EXPECT_EQ(text.find("recent.log"), std::string::npos);
}

TEST(LogFile, SecondStartAppendsAndFallsBackToTheWorkingDirectory) {
  testing_support::TempWorkDir dir;
  logging::InitLog();
  logging::Info("first");
  logging::InitLog();
  logging::Info("second");
  logging::SetOutput(nullptr);
  const std::string text = ReadAll("logs/" + logging::DayFileName(system_clock::now()));
  EXPECT_NE(text.find("msg=first\n"), std::string::npos);
  EXPECT_NE(text.find("msg=second\n"), std::string::npos);

  // A plain file named "logs" cannot become the directory: the file goes to ".".
  testing_support::TempWorkDir other;
  std::ofstream("logs") << "in the way";
  logging::InitLog();
  logging::Info("fallback");
  logging::SetOutput(nullptr);
  EXPECT_NE(ReadAll(logging::DayFileName(system_clock::now())).find("msg=fallback"), std::string::npos);
}

TEST(Dirs, PathExistsAndCheckOrCreatePath) {
  testing_support::TempWorkDir dir;
  EXPECT_FALSE(*logging::PathExists("doc"));
  EXPECT_TRUE(logging::CheckOrCreatePath("doc"));
  EXPECT_TRUE(*logging::PathExists("doc"));
  EXPECT_TRUE(logging::CheckOrCreatePath("doc"));
  EXPECT_FALSE(logging::CheckOrCreatePath("missing/child"));  // one level only
}

}  // namespace
