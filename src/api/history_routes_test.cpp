/*
 * Sends requests for listing, showing and opening draws and checks the answered envelope, the log
 * text and the file bytes. Most tests store draws directly, bypassing the draw itself, then
 * overwrite a row's document columns and ask the route again; one runs a real draw so that there
 * are groups to compare. Opening answers many failures with one message, so the captured log is
 * what tells a refused name from a path that was tried. The last test skips the routes and reads
 * the store from several threads while another inserts.
 */
#include "store/history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "draw/draw.h"
#include "draw/test_registers.h"
#include "testing/file_bytes.h"
#include "testing/log_capture.h"
#include "testing/u8path.h"
#include "testing/route_fixture.h"

namespace {

using draw_testing::AddInspectors;
using draw_testing::AddMerchants;
using draw_testing::SetCounts;
using Json = nlohmann::ordered_json;
using testing_support::RouteTest;

class HistoryRoutes : public RouteTest {};

// Stores `n` draws directly, the i-th at base + i minutes; returns their ids.
std::vector<uint64_t> AddDraws(int n) {
  std::vector<uint64_t> ids;
  auto db = store::OpenDb();
  // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
  // ids.
  EXPECT_TRUE(db.ok());
  const auto base = *base::DateTime::FromDbText("2019-03-05 14:00:00+08:00");
  for (int i = 0; i < n; ++i) {
    store::DrawRecord h;
    h.DrawTime = base;
    h.DrawTime.unixSeconds += 60 * i;
    h.Status = 1;
    // GroupCount serves as the row's tag: the i-th draw carries i, so with 25 draws the newest
    // (14:24) is 24.
    h.GroupCount = i;
    EXPECT_TRUE(store::Insert(**db, h).ok());
    // The id is read after Insert, which fills it in on the record.
    ids.push_back(h.ID);
  }
  return ids;
}

// Reduces a page to its tags in answer order, so one comparison checks both which rows came and
// how they were sorted.
std::vector<int64_t> GroupCounts(const Json& list) {
  std::vector<int64_t> out;
  for (const auto& h : list) out.push_back(h["GroupCount"].get<int64_t>());
  return out;
}

TEST_F(HistoryRoutes, AllHisPagesNewestFirst) {
  AddDraws(25);
  // A later draw with an older time goes by its time, not its id.
  {
    auto db = store::OpenDb();
    store::DrawRecord old;
    old.DrawTime = *base::DateTime::FromDbText("2019-03-05 13:00:00+08:00");
    old.GroupCount = -1;
    ASSERT_TRUE(store::Insert(**db, old).ok());
  }
  // 26 rows in all. Page 3 of size 10 holds rows 21 to 26, the tags 4 down to 0 and then -1. The
  // total sent by the page is ignored (0 comes back as 26). Zero, negative, unreadable and absent
  // values give page 1 of size 10, and the block reports those corrected values, while a page past
  // the end keeps its number and has no rows.
  struct Case {
    const char* pager;  // nullptr: no parameter
    std::vector<int64_t> groupCounts;
    const char* block;
  } cases[] = {
      {R"({"currentPage":3,"pageSize":10,"total":0})",
       {4, 3, 2, 1, 0, -1},
       R"({"total":26,"pageSize":10,"currentPage":3})"},
      {R"({"currentPage":1,"pageSize":3})", {24, 23, 22}, R"({"total":26,"pageSize":3,"currentPage":1})"},
      {R"({"currentPage":0,"pageSize":0})",
       {24, 23, 22, 21, 20, 19, 18, 17, 16, 15},
       R"({"total":26,"pageSize":10,"currentPage":1})"},
      {R"({"currentPage":-2,"pageSize":-5})",
       {24, 23, 22, 21, 20, 19, 18, 17, 16, 15},
       R"({"total":26,"pageSize":10,"currentPage":1})"},
      {R"({"currentPage":9,"pageSize":10})", {}, R"({"total":26,"pageSize":10,"currentPage":9})"},
      {"not json", {24, 23, 22, 21, 20, 19, 18, 17, 16, 15}, R"({"total":26,"pageSize":10,"currentPage":1})"},
      {nullptr, {24, 23, 22, 21, 20, 19, 18, 17, 16, 15}, R"({"total":26,"pageSize":10,"currentPage":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pager ? c.pager : "(none)");
    testing_support::Params params;
    // With nullptr the parameter is left out altogether, a different case from text that cannot be
    // parsed.
    if (c.pager) params.emplace("pagger", c.pager);
    auto j = Call("/allHis", params);
    EXPECT_EQ(j["msg"], "获取成功");
    EXPECT_TRUE(j["success"].get<bool>());
    EXPECT_EQ(GroupCounts(j["data"]), c.groupCounts);
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(j["pagger"].dump(), c.block);
    // The list leaves the groups unloaded; showHis is the route that fills them.
    for (const auto& h : j["data"]) EXPECT_TRUE(h["Groups"].is_null());
  }
}

// The counts use up the registers exactly: two groups of one leader, two inspectors and three
// entities take all 6 inspectors and all 6 entities.
TEST_F(HistoryRoutes, ShowHisLoadsTheGroupsAsDrawn) {
  AddInspectors({2, true});
  AddInspectors({4, false});
  AddMerchants({6});
  SetCounts("2", "2", "3");
  // The callback does nothing with the record and reports success, so the draw goes through.
  auto drawn = draw::DoAssign({nullptr, [](store::DrawRecord&) { return base::Status::Ok(); }});
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  const std::string id = std::to_string(drawn->ID);

  auto j = Call("/showHis", {{"id", id}});
  ASSERT_TRUE(j["success"].get<bool>()) << last_body_;
  EXPECT_EQ(j["msg"], "获取成功");
  // showHis sets no pager, so the envelope carries the block with zeros.
  EXPECT_EQ(j["pagger"].dump(), R"({"total":0,"pageSize":0,"currentPage":0})");
  const Json& his = j["data"];
  ASSERT_EQ(his["Groups"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Matched by position: the i-th group answered must be the i-th group drawn, and the same
    // holds for the members inside it.
    const auto& want = (*drawn->Groups)[i];
    const Json& g = his["Groups"][i];
    EXPECT_EQ(g["ID"], want.ID);
    EXPECT_EQ(g["Leader"]["ID"], want.Leader.ID);
    EXPECT_EQ(g["Leader"]["AssignCount"], 1);
    // The group's link back to its draw stays empty instead of repeating the draw inside each
    // group.
    EXPECT_EQ(g["InspactHis"]["ID"], 0);
    ASSERT_EQ(g["Inspactors"].size(), 2u);
    ASSERT_EQ(g["Merchants"].size(), 3u);
    for (size_t k = 0; k < 2; ++k) EXPECT_EQ(g["Inspactors"][k]["ID"], (*want.Inspectors)[k].ID);
    for (size_t m = 0; m < 3; ++m) EXPECT_EQ(g["Merchants"][m]["ID"], (*want.Merchants)[m].ID);
  }

  // Delete the first group's leader and both its inspectors, and one entity:
  // the draw still shows every one of them, marked, and nothing else moves.
  const auto& g0 = (*drawn->Groups)[0];
  std::vector<uint64_t> gone{g0.Leader.ID, (*g0.Inspectors)[0].ID, (*g0.Inspectors)[1].ID};
  {
    auto db = store::OpenDb();
    ASSERT_TRUE(store::SoftDelete<store::Inspector>(**db, store::IdIn(gone)).ok());
    ASSERT_TRUE(store::SoftDelete<store::Merchant>(**db, store::IdIn({(*g0.Merchants)[1].ID})).ok());
  }
  // A copy, not a reference: `his` points into `j`, which the next call overwrites.
  const Json before = his;
  j = Call("/showHis", {{"id", id}});
  const Json& after = j["data"];
  ASSERT_EQ(after["Groups"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Json& was = before["Groups"][i];
    const Json& now = after["Groups"][i];
    // `a` is the person or entity before the deletion and `b` after it. Identity must not change;
    // Deleted and DeletedAt must agree with each other and with `deleted`.
    auto same = [&](const Json& a, const Json& b, bool deleted) {
      EXPECT_EQ(a["ID"], b["ID"]);
      EXPECT_EQ(a["Name"], b["Name"]);
      EXPECT_EQ(a["Number"], b["Number"]);
      EXPECT_EQ(b["Deleted"], deleted) << b.dump();
      EXPECT_EQ(b["DeletedAt"].is_null(), !deleted);
    };
    same(was["Leader"], now["Leader"], i == 0);
    EXPECT_EQ(now["LeaderID"], was["LeaderID"]);
    ASSERT_EQ(now["Inspactors"].size(), 2u);
    for (size_t k = 0; k < 2; ++k) same(was["Inspactors"][k], now["Inspactors"][k], i == 0);
    ASSERT_EQ(now["Merchants"].size(), 3u);
    // Of the six entities, just the second of the first group was deleted, so a mark on any other
    // one fails here.
    for (size_t m = 0; m < 3; ++m) same(was["Merchants"][m], now["Merchants"][m], i == 0 && m == 1);
  }
  // The registers themselves no longer list them.
  EXPECT_EQ(draw_testing::Scalar("SELECT count(*) FROM inspactors WHERE deleted_at IS NULL"), 3);
  // Two leaders less the deleted one.
  EXPECT_EQ(Call("/leaders")["data"].size(), 1u);
}

TEST_F(HistoryRoutes, ShowHisAndOpenDocRefuseWhatTheyCannotFind) {
  const auto ids = AddDraws(1);
  {
    // A draw whose document file is missing.
    auto db = store::OpenDb();
    // The empty condition updates every row, so this has to run before the unfinished draw is
    // inserted, or that one would get a document name too.
    ASSERT_TRUE(
        store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_name", std::string("gone.docx"))
            .ok());
    ASSERT_TRUE(
        store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_path", std::string("doc/")).ok());
    store::DrawRecord unfinished;  // failed part-way: no document names
    ASSERT_TRUE(store::Insert(**db, unfinished).ok());
  }
  const std::string missingDoc = std::to_string(ids[0]);
  // Relies on the second insert getting the id right after the first.
  const std::string unfinished = std::to_string(ids[0] + 1);
  // An absent or empty id is refused before any lookup, with a message of its own. "abc" is read
  // as 0, which matches no draw, so it ends like 999. openDoc gives one message whether the draw,
  // its document name or the file is missing.
  struct Case {
    const char* route;
    std::optional<std::string> id;
    const char* msg;
  } cases[] = {
      {"/showHis", std::nullopt, "获取抽取结果错误，无效的ID"},
      {"/showHis", "", "获取抽取结果错误，无效的ID"},
      {"/showHis", "abc", "无效的ID"},
      {"/showHis", "999", "无效的ID"},
      {"/showHis", "-1", "无效的ID"},
      {"/openDoc", std::nullopt, "文件地址错误，无法打开文件"},
      {"/openDoc", "", "文件地址错误，无法打开文件"},
      {"/openDoc", "abc", "打开失败"},
      {"/openDoc", "999", "打开失败"},
      {"/openDoc", missingDoc, "打开失败"},
      {"/openDoc", unfinished, "打开失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.id.value_or("(none)"));
    testing_support::Params params;
    if (c.id) params.emplace("id", *c.id);
    auto j = Call(c.route, params);
    EXPECT_EQ(j["msg"], c.msg);
    EXPECT_FALSE(j["success"].get<bool>());
    EXPECT_TRUE(j["data"].is_null());
  }
}

TEST_F(HistoryRoutes, OpenDocLogsTheParseErrorAndThePathAsStored) {
  // Must exist before the calls whose lines it is to catch.
  testing_support::LogCapture log;
  const auto ids = AddDraws(1);
  {
    auto db = store::OpenDb();
    ASSERT_TRUE(
        store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_name", std::string("a b.docx"))
            .ok());
    ASSERT_TRUE(
        store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_path", std::string("doc/")).ok());
  }
  Call("/openDoc", {{"id", "abc"}});
  Call("/openDoc", {{"id", std::to_string(ids[0])}});
  const std::string text = log.Text();
  // The route logs the reading error with id 0 and carries on; the lookup then fails.
  EXPECT_NE(text.find("解析ID出错 0,"), std::string::npos) << text;
  // Logged before the file is opened, so the line appears although no such file was created.
  EXPECT_NE(text.find("doc path is doc/a b.docx"), std::string::npos) << text;
}

// A row's document folder and name can come from a restored package: only a
// plain .docx name inside "doc" is ever handed to the desktop.
TEST_F(HistoryRoutes, OpenDocOpensOnlyDocumentsOfTheDocumentFolder) {
  const auto ids = AddDraws(1);
  struct Case {
    const char* docPath;
    const char* docName;
    const char* opened;  // the path tried, nullptr when refused unopened
  } cases[] = {
      {"/usr/bin/", "id", nullptr},  // a program
      {"doc/", "run.sh", nullptr},   // a script restored into doc/
      {"doc/", "x.exe", nullptr},
      {"doc/", "../core.dll", nullptr},   // out of the folder
      {"", "/usr/bin/id.docx", nullptr},  // the folder hidden in the name
      {"C:\\Windows\\System32\\", "calc.exe", nullptr},
      {"doc/", "nul.docx", nullptr},  // a Windows device
      {"doc/", ".hidden.docx", nullptr},
      {"/usr/bin/", "gone.docx", "doc/gone.docx"},  // the stored folder is not used
      {"../../", "gone.docx", "doc/gone.docx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.docPath) + c.docName);
    {
      auto db = store::OpenDb();
      ASSERT_TRUE(
          store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_path", std::string(c.docPath))
              .ok());
      ASSERT_TRUE(
          store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_name", std::string(c.docName))
              .ok());
    }
    // A fresh capture for each case, so a line from an earlier case cannot satisfy or spoil this
    // one.
    testing_support::LogCapture log;
    auto j = Call("/openDoc", {{"id", std::to_string(ids[0])}});
    // The same answer for a refused name and for a file that is not there; the log checks below
    // separate the two.
    EXPECT_EQ(j["msg"], "打开失败");
    const std::string text = log.Text();
    if (c.opened) {
      EXPECT_NE(text.find(std::string("doc path is ") + c.opened), std::string::npos) << text;
    } else {
      // The path is logged right before it goes to the desktop, so without this line nothing was
      // handed over.
      EXPECT_EQ(text.find("doc path is"), std::string::npos) << text;
      EXPECT_NE(text.find("not a document name"), std::string::npos) << text;
    }
  }
}

// "download=1" answers the draw's own document as an attachment, for a page
// in a browser (the desktop the program would open it on may not be the
// user's). The file is found by the draw's id alone, refused by the same
// rules as when opening, and nothing is opened.
TEST_F(HistoryRoutes, OpenDocWithDownloadAnswersTheDrawsOwnDocument) {
  const auto ids = AddDraws(1);
  const std::string id = std::to_string(ids[0]);
  const std::string name = "2019年03月05日14时00分00秒.docx";
  const std::string bytes = std::string("PK\x03\x04", 4) + "the document";
  std::filesystem::create_directories("doc");
  // The name is UTF-8 with Chinese characters; on Windows a path made from a plain string would be
  // read in the ANSI code page.
  testing_support::WriteAll(testing_support::U8Path("doc/" + name), bytes);
  // "gone.docx" passes the name rule and fails at the read, hence its different message. A refused
  // name, an empty one and an unknown draw share the other.
  struct Case {
    const char* docName;  // stored on the draw
    testing_support::Params params;
    const char* failure;  // the failure's msg, nullptr when the document is answered
  } cases[] = {
      {name.c_str(), {{"id", id}}, nullptr},
      {name.c_str(), {{"id", id}, {"file", "../core.dll"}}, nullptr},  // no path is taken from the request
      {"gone.docx", {{"id", id}}, "读取文件失败"},                     // the file was removed
      {"../core.dll", {{"id", id}}, "没有这个文档"},
      {"", {{"id", id}}, "没有这个文档"},  // failed part-way
      {name.c_str(), {{"id", "999"}}, "没有这个文档"},
      {name.c_str(), {{"id", "abc"}}, "没有这个文档"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.docName) + " " + c.params.begin()->second);
    {
      auto db = store::OpenDb();
      // doc_path stays unset, as the folder is not taken from the row.
      ASSERT_TRUE(
          store::UpdateColumn<store::DrawRecord>(**db, store::Cond{}, "doc_name", std::string(c.docName))
              .ok());
    }
    testing_support::LogCapture log;
    testing_support::Params params = c.params;
    params.emplace("download", "1");
    // Get instead of Call, because a successful answer is the file itself and not an envelope.
    auto r = Get("/openDoc", params);
    ASSERT_TRUE(r);
    // Failures also answer 200; the envelope's success flag carries the outcome.
    EXPECT_EQ(r->status, 200);
    if (c.failure) {
      auto j = Json::parse(r->body);
      EXPECT_EQ(j["msg"], c.failure);
      EXPECT_FALSE(j["success"].get<bool>());
    } else {
      EXPECT_EQ(r->body, bytes);
      EXPECT_EQ(r->Header("Content-Type"),
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
      // A plain ASCII name for clients that cannot read the second form, then the real name
      // percent-encoded as UTF-8: 年 becomes %E5%B9%B4. The literal is split inside the code for 时,
      // and the two halves join to %E6%97%B6.
      EXPECT_EQ(
          r->Header("Content-Disposition"),
          "attachment; filename=\"download.docx\"; filename*=UTF-8''2019%E5%B9%B403%E6%9C%8805%E6%97%A514%E6%"
          "97%B600%E5%88%8600%E7%A7%92.docx");
    }
    EXPECT_EQ(log.Text().find("doc path is"), std::string::npos) << log.Text();
  }
}

// its total always agrees with the rows it shows.
TEST_F(HistoryRoutes, AllHisTotalAgreesWithItsRowsUnderConcurrentDraws) {
  AddDraws(3);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // At most 200 draws on top of the 3 stored, so all rows fit the page of 1000 used below and
    // the row count can be compared with the total.
    for (int i = 0; i < 200 && !stop; ++i) AddDraws(1);
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        auto p = store::GetHis(base::Pager{0, 1000, 1});
        // ASSERT inside the lambda ends this reader alone; the other threads go on.
        ASSERT_TRUE(p.ok()) << p.error();
        // Were the rows and the total read at different moments, a draw inserted in between would
        // make them differ.
        ASSERT_EQ(static_cast<int64_t>(p->Rows.size()), p->Pager.Total);
      }
    });
  }
  // The readers finish first, so the writer is not stopped while they are still reading; the flag
  // then spares the rest of its 200 inserts.
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
}

}  // namespace
