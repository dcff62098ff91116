#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "draw/test_registers.h"
#include "export/backup_package.h"
#include "store/backup.h"
#include "store/db.h"
#include "testing/file_bytes.h"
#include "testing/u8path.h"
#include "testing/route_fixture.h"
#include "xlsx/test_workbooks.h"

namespace api {
namespace {

using testing_support::ReadAll;
using testing_support::U8Path;
using testing_support::WriteAll;

int64_t Count(const std::string& table) {
  return draw_testing::Scalar("SELECT count(*) FROM " + table + " WHERE deleted_at IS NULL");
}

class BackupTest : public testing_support::RouteTest {
 protected:
  std::string TakeBackup() {
    auto r = Call("/backup");
    EXPECT_TRUE(r["success"].get<bool>()) << last_body_;
    return r.value("data", "");
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    const auto answer = Call("/backups");
    for (const auto& b : answer["data"]) names.push_back(b["name"]);
    return names;
  }
  nlohmann::ordered_json RestoreUpload(const std::string& bytes) {
    auto r = PostMultipart("/restore", {{"file", bytes, "备份.zip", "application/zip"}});
    EXPECT_TRUE(r);
    return r ? nlohmann::ordered_json::parse(r->body) : nlohmann::ordered_json::object();
  }
};

TEST_F(BackupTest, RestoreByNameBringsBackDatabaseAndDocuments) {
  draw_testing::AddMerchants({.count = 3});
  std::filesystem::create_directories("doc");
  WriteAll(std::filesystem::path(u8"doc/2019年03月28日15时07分53秒.docx"), "first document");
  const std::string name = TakeBackup();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(std::vector<std::string>{name}, Listed());

  draw_testing::AddMerchants({.count = 5});
  draw_testing::Exec("DELETE FROM users");
  std::filesystem::remove(std::filesystem::path(u8"doc/2019年03月28日15时07分53秒.docx"));
  ASSERT_EQ(8, Count("merchants"));

  auto r = Call("/restore", {{"name", name}});
  ASSERT_TRUE(r["success"].get<bool>()) << last_body_;
  EXPECT_EQ(3, Count("merchants"));
  EXPECT_EQ(1, Count("users"));
  EXPECT_EQ("first document", ReadAll(std::filesystem::path(u8"doc/2019年03月28日15时07分53秒.docx")));
  // The state before the restore was kept first, and can itself be restored.
  const std::string before = r["data"];
  EXPECT_EQ(2u, Listed().size());
  ASSERT_TRUE(Call("/restore", {{"name", before}})["success"].get<bool>()) << last_body_;
  EXPECT_EQ(8, Count("merchants"));
  // The service keeps answering from the restored file (its kept handles see the change).
  EXPECT_EQ(8, Call("/allMc")["pagger"]["total"]);
}

TEST_F(BackupTest, DamagedOrForeignPackagesAreRefusedAndChangeNothing) {
  draw_testing::AddMerchants({.count = 2});
  const std::string good = ReadAll(U8Path("backup/" + TakeBackup()));
  draw_testing::AddMerchants({.count = 1});

  std::string flipped = good;  // the database entry's compressed bytes damaged
  for (size_t i = 200; i < 260 && i < flipped.size(); ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
  const std::string notSystemDb = [] {
    const std::string path = "other.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ReadAll(path);
  }();
  std::string brokenDb = ReadAll(store::DatabasePath());
  brokenDb.resize(brokenDb.size() / 2);  // pages missing

  struct Case {
    const char* what;
    std::string bytes;
    const char* msgPart;
  };
  const Case cases[] = {
      {"not a zip", "PK\x03\x04 not really", "无法作为zip读取"},
      {"truncated zip", good.substr(0, good.size() / 2), "无法作为zip读取"},
      {"damaged entry", flipped, "备份"},
      {"zip without core.dll", xlsx::testing::BuildZip({{"doc/a.docx", "x"}}), "没有数据库文件"},
      {"other files", xlsx::testing::BuildZip({{"core.dll", good}, {"../../evil.txt", "x"}}), "含有其他文件"},
      {"escaping document name", xlsx::testing::BuildZip({{"core.dll", good}, {"doc/../core.dll", "x"}}),
       "含有其他文件"},
      {"another program's database", xlsx::testing::BuildZip({{"core.dll", notSystemDb}}), "缺少表"},
      {"database cut short", xlsx::testing::BuildZip({{"core.dll", brokenDb}}), "数据库"},
  };
  const auto listedBefore = Listed();
  const std::string liveBefore = ReadAll(store::DatabasePath());
  for (const auto& c : cases) {
    auto r = RestoreUpload(c.bytes);
    EXPECT_FALSE(r.value("success", true)) << c.what;
    const std::string msg = r.value("msg", "");
    EXPECT_EQ(0u, msg.rfind("恢复失败: ", 0)) << c.what << ": " << msg;
    EXPECT_NE(std::string::npos, msg.find(c.msgPart)) << c.what << ": " << msg;
  }
  EXPECT_EQ(3, Count("merchants"));
  EXPECT_EQ(liveBefore, ReadAll(store::DatabasePath()));
  EXPECT_EQ(listedBefore, Listed());  // no backup-before-restore for a refused package
  EXPECT_FALSE(std::filesystem::exists("evil.txt"));

  for (const std::string name : {"../core.dll", "../backup/x.zip", "nope.zip", ""}) {
    auto r = Call("/restore", {{"name", name}});
    EXPECT_FALSE(r["success"].get<bool>()) << name;
  }
  EXPECT_EQ(3, Count("merchants"));
}

TEST_F(BackupTest, BackupDuringAnImportHoldsAllOfItOrNone) {
  draw_testing::AddMerchants({.count = 10});
  constexpr int kRows = 30000;
  std::vector<std::vector<std::string>> rows = {{"序号", "名称", "组织机构代码"}};
  for (int i = 0; i < kRows; ++i)
    rows.push_back({std::to_string(i), "导入单位" + std::to_string(i), "X" + std::to_string(i)});
  const std::string book = xlsx::testing::BuildTextSheet(rows);

  std::atomic<bool> done{false};
  std::string answer;
  std::thread importer([&] {
    httplib::Client c(server_->host(), server_->port());
    c.set_read_timeout(120);
    auto r = c.Post("/imptMc", Headers(), httplib::MultipartFormDataItems{{"file", book, "m.xlsx", ""}});
    answer = r ? r->body : "no answer";
    done = true;
  });
  std::vector<std::string> taken;
  while (!done) {
    auto name = exporting::TakeBackup("并发");
    ASSERT_TRUE(name.ok()) << name.error();
    taken.push_back(*name);
  }
  importer.join();
  taken.push_back(*exporting::TakeBackup("并发"));
  ASSERT_NE(std::string::npos, answer.find("成功导入30000条数据")) << answer;
  ASSERT_GE(taken.size(), 2u);

  for (const std::string& name : taken) {
    auto r = Call("/restore", {{"name", name}});
    ASSERT_TRUE(r["success"].get<bool>()) << name << last_body_;
    EXPECT_TRUE(store::CheckDatabaseFile(store::DatabasePath()).ok());
    const int64_t n = Count("merchants");
    EXPECT_TRUE(n == 10 || n == 10 + kRows) << name << ": " << n;
  }
  EXPECT_EQ(10 + kRows, Count("merchants"));  // the last one was taken after the import
}

}  // namespace
}  // namespace api
