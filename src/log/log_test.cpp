#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "log/dirs.h"
#include "platform/process.h"
#include "testing/file_bytes.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ReadAll;

using namespace std::chrono;

TEST(LogLine, ValuesAreBareOrQuoted) {
  struct Case {
    const char* msg;
    const char* want;  // the part after "level=info"
  } cases[] = {
      {"Starting", " msg=Starting"},                     // one word: bare
      {"a-b.c_d/e@f^g+h", " msg=a-b.c_d/e@f^g+h"},       // every bare character
      {"Starting ....", " msg=\"Starting ....\""},       // a space: quoted
      {"no dir![logs]\n", " msg=\"no dir![logs]\\n\""},  // line feed as \n
      {"say \"hi\" \\ \t\r", " msg=\"say \\\"hi\\\" \\\\ \\t\\r\""},
      {"组长人数不足", " msg=\"组长人数不足\""},  // Chinese unescaped, quoted
      {"bad\x01"
       "byte\xff",
       " msg=\"bad\\x01byte\\xff\""},  // control and invalid bytes
      {"", ""},                        // empty: no msg pair
      // Direction marks are escaped: "gpj.exe" must not show as "exe.jpg".
      {"a\u202Egpj.exe\u2066", " msg=\"a\\u202egpj.exe\\u2066\""},
  };
  const auto when = system_clock::now();
  const std::string prefix = "time=\"" + logging::Rfc3339Seconds(when) + "\" level=info";
  for (const auto& c : cases) {
    EXPECT_EQ(logging::FormatLine(when, logging::Level::Info, c.msg), prefix + c.want + "\n") << c.msg;
  }
}

// A line carries a bounded message however long the text logged (a request
// of a mebibyte without a session), cut at a character's start.
TEST(LogLine, LongMessagesAreCut) {
  const auto when = system_clock::now();
  std::string chinese;
  for (int i = 0; i < 100000; ++i) chinese += "组";
  const std::string line = logging::FormatLine(when, logging::Level::Info, chinese);
  EXPECT_LT(line.size(), 17000u);
  EXPECT_NE(line.find("组组 ...(" + std::to_string(300000 - 16383) + " bytes cut)\"\n"), std::string::npos)
      << line.substr(line.size() - 80);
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

// Output of a temporary file (the logger writes to it while it is set).
class LogBatch : public ::testing::Test {
 protected:
  std::string Written() { return capture_.Text(); }
  // The msg values of the written lines, in order.
  std::vector<std::string> Messages() {
    std::vector<std::string> msgs;
    std::string text = Written();
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      std::string line = text.substr(pos, end - pos);
      size_t m = line.find(" msg=");
      msgs.push_back(m == std::string::npos ? "" : line.substr(m + 5));
      pos = end + 1;
    }
    return msgs;
  }
  testing_support::LogCapture capture_;
};

TEST_F(LogBatch, KeepsEveryLineInOrderAndWritesInBlocks) {
  std::vector<std::string> want;
  {
    logging::Batch batch;
    logging::Info("first");
    want.push_back("first");
    {
      logging::Batch inner;  // nested: its end writes nothing yet
      logging::Errorf("n={}", 1);
      want.push_back("\"n=1\"");  // "=" is no bare character
    }
    EXPECT_EQ(Written(), "");
    // Past the block size the collected lines go out, the latest may wait.
    const std::string pad(200, 'x');
    for (size_t i = 0; i * pad.size() < 2 * logging::Batch::kFlushBytes; ++i) {
      logging::Info(pad + std::to_string(i));
      want.push_back(pad + std::to_string(i));
    }
    const size_t partial = Messages().size();
    EXPECT_GT(partial, 1u + logging::Batch::kFlushBytes / 300);
    EXPECT_LT(partial, want.size() + 1);
  }
  EXPECT_EQ(Messages(), want);
  // After the batch every line is written at once again.
  logging::Info("after");
  EXPECT_EQ(Messages().back(), "after");
}

// Every request thread, import reader and helper thread logs and then ends.
// The per-thread state the logger keeps must survive that on every platform
// (the Windows runtime has crashed at thread end on a thread_local with a
// destructor), and the lines must be whole.
TEST_F(LogBatch, ShortLivedThreadsLogAndEnd) {
  constexpr int kThreads = 64;
  for (int round = 0; round < 8; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([i] {
        logging::Info("t" + std::to_string(i));
        logging::Errorf("t{}", i);
      });
    }
    for (auto& t : threads) t.join();
  }
  const auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 8u * 2 * kThreads);
  const std::string text = Written();
  EXPECT_EQ(text.rfind("time=\"", 0), 0u);
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\ntime=\"", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines + 1, msgs.size());  // each line begins with its time
}

TEST_F(LogBatch, FatalLineWritesTheBatchFirst) {
  // The dying child logs into a named file that this process reads back: on
  // Windows the child is a new run of this test, with a capture of its own.
  // It finds the name in the environment it inherits.
  constexpr const char* kVar = "LOTVANE_TEST_FATAL_LOG";
  if (!std::getenv(kVar)) {
    const auto name = "lotvane-fatal-" + std::to_string(std::random_device{}()) + ".log";
    platform::SetEnv(kVar, (std::filesystem::temp_directory_path() / name).string());
  }
  const std::string path = std::getenv(kVar);
  EXPECT_EXIT(
      {
        logging::SetOutput(std::fopen(path.c_str(), "wb"));
        logging::Batch batch;
        logging::Info("kept");
        logging::Fatal("stop");
      },
      ::testing::ExitedWithCode(1), "");
  const std::string text = ReadAll(path);
  std::filesystem::remove(path);
  platform::UnsetEnv(kVar);
  const size_t kept = text.find("msg=kept\n");
  const size_t stop = text.find("level=fatal msg=stop\n");
  ASSERT_NE(kept, std::string::npos) << text;
  ASSERT_NE(stop, std::string::npos) << text;
  EXPECT_LT(kept, stop);
}

// Faults of the log: lines a viewer splits, lines out of the order they were
// logged in, and a start-up failure told twice over.
TEST_F(LogBatch, FaultsOfTheLog) {
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"next line, line and paragraph separators are escaped like control characters",
       [&] {
         const auto when = system_clock::now();
         const std::string line =
             logging::FormatLine(when, logging::Level::Info, "a\u0085b\u2028c\u2029d\u0080e");
         EXPECT_EQ(line.substr(line.find(" msg=")), " msg=\"a\\u0085b\\u2028c\\u2029d\\u0080e\"\n");
         // Other characters of the same lead bytes stay as they are.
         const std::string kept = logging::FormatLine(when, logging::Level::Info, "\u00a9\u2027\u2030");
         EXPECT_EQ(kept.substr(kept.find(" msg=")), " msg=\"\u00a9\u2027\u2030\"\n");
       }},
      {"lines of a batch and of other threads are written in the order they were logged",
       [&] {
         {
           logging::Batch batch;
           logging::Info("import-1");
           std::thread([] { logging::Info("other"); }).join();
           logging::Info("import-2");
         }
         logging::Info("after");
         const auto msgs = Messages();
         ASSERT_GE(msgs.size(), 4u);
         EXPECT_EQ(std::vector<std::string>(msgs.end() - 4, msgs.end()),
                   (std::vector<std::string>{"import-1", "other", "import-2", "after"}));
       }},
#ifdef LOTVANE_BINARY
      {"a database that cannot be opened at start-up is told once",
       [&] {
         testing_support::TempWorkDir dir;
         std::filesystem::create_directory("core.dll");  // no file can be opened there
         const auto status = platform::RunProgram(LOTVANE_BINARY, {"--headless"});
         ASSERT_TRUE(status.ok()) << status.error();
         EXPECT_EQ(*status, 1);
         const std::string text = ReadAll("logs/" + logging::DayFileName(system_clock::now()));
         const size_t first = text.find("failed to connect database");
         ASSERT_NE(first, std::string::npos) << text;
         EXPECT_EQ(text.find("failed to connect database", first + 1), std::string::npos) << text;
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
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
