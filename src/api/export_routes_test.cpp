#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <tuple>
#include <string>
#include <vector>

#include "docx/package_reader_test_util.h"
#include "draw/test_registers.h"
#include "export/draws.h"
#include "export/registers.h"
#include "import/head_map.h"
#include "platform/process.h"
#include "store/internal/db.h"
#include "store/export_rows.h"
#include "store/inspectors.h"
#include "store/merchants.h"
#include "store/schema.h"
#include "testing/file_bytes.h"
#include "testing/sheet_rows.h"
#include "testing/route_fixture.h"
#include "xlsx/workbook.h"

namespace api {
namespace {

using testing_support::ReadSheet;
using testing_support::Rows;

std::vector<store::Inspector> LiveInspectors() {
  std::vector<store::Inspector> out;
  EXPECT_TRUE(store::EachInspector({}, [&](const store::Inspector& r) {
                out.push_back(r);
                return base::Status::Ok();
              }).ok());
  return out;
}

std::vector<store::Merchant> LiveMerchants() {
  std::vector<store::Merchant> out;
  EXPECT_TRUE(store::EachMerchant({}, [&](const store::Merchant& r) {
                out.push_back(r);
                return base::Status::Ok();
              }).ok());
  return out;
}

// The texts the import stores (IsLeader is not imported).
std::vector<std::string> Texts(const store::Inspector& r) {
  return {r.Seq,  r.Number, r.Dept,     r.Name,      r.Gender,          r.StaffType,
          r.Rank, r.Phone,  r.Category, r.Category1, r.EnforcementType, r.Validity};
}
std::vector<std::string> Texts(const store::Merchant& r) {
  return {r.Seq, r.Area, r.Number, r.Name, r.LegalPerson, r.Address, r.Phone, r.RiskClass};
}

class ExportTest : public testing_support::RouteTest {
 protected:
  // The file itself through "download=1"; fails the test otherwise.
  std::string Download(const std::string& path, testing_support::Params params) {
    params.emplace("download", "1");
    auto r = Get(path, params);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(200, r->status);
    EXPECT_NE(std::string::npos, r->Header("Content-Disposition").find("attachment")) << r->body;
    return r->body;
  }
  // Moves the service onto a new empty database file.
  void UseEmptyDatabase(const std::string& file) {
    store::SetDatabasePath(file);
    ASSERT_TRUE(store::PrepareDatabase().ok());
  }
  // An opener first on PATH that runs `script` (by default: accepts every
  // file and does nothing).
  void FakeOpener(const std::string& script = "exit 0\n") {
    std::filesystem::create_directories("bin");
    std::FILE* f = std::fopen("bin/xdg-open", "w");
    ASSERT_NE(nullptr, f);
    std::fputs(("#!/bin/sh\n" + script).c_str(), f);
    std::fclose(f);
    std::filesystem::permissions("bin/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    platform::SetEnv("PATH", (dir_.path() / "bin").string() + ":" + old_path_);
  }
  void TearDown() override {
    if (!old_path_.empty()) platform::SetEnv("PATH", old_path_);
    RouteTest::TearDown();
  }
  std::string old_path_;

  std::vector<std::string> ExportFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("export", ec)) {
      const auto s = e.path().filename().u8string();
      names.emplace_back(s.begin(), s.end());
    }
    return names;
  }
};

// The written headers are the pages' labels; the import must read each as
// the field the column holds.
TEST(ExportHeaderTest, EveryHeaderIsRecognisedByTheImportAsItsField) {
  const std::vector<std::string> inspectorKeys = {
      "序号",     "执法证件编号", "单位名称",  "姓名",     "性别",   "编制性质", "职务",
      "单位电话", "执法类别",     "执法类别1", "执法类型", "有效期", "组长"};
  const std::vector<std::string> merchantKeys = {"序号", "所属地区", "组织机构代码", "名称",
                                                 "法人", "地址",     "电话",         "风险"};
  ASSERT_EQ(inspectorKeys.size(), exporting::InspectorHeader().size());
  for (size_t i = 0; i < inspectorKeys.size(); ++i) {
    const std::string& h = exporting::InspectorHeader()[i];
    EXPECT_EQ(inspectorKeys[i], import::InspectorHeadKey(h).value_or("-")) << h;
  }
  ASSERT_EQ(merchantKeys.size(), exporting::MerchantHeader().size());
  for (size_t i = 0; i < merchantKeys.size(); ++i) {
    const std::string& h = exporting::MerchantHeader()[i];
    EXPECT_EQ(merchantKeys[i], import::MerchantHeadKey(h).value_or("-")) << h;
  }
  // The import reads merchant headers from columns A..I only.
  EXPECT_LE(exporting::MerchantHeader().size(), 9u);
}

TEST_F(ExportTest, InspectorRegisterRoundTripsThroughImport) {
  // As long as a register's text may be.
  const std::string longText(255, 'x');
  std::string longChinese;
  for (int i = 0; i < 255; ++i) longChinese += "检";
  const std::vector<store::Inspector> cases = [&] {
    std::vector<store::Inspector> v(4);
    // Chinese text in every field.
    v[0] = {
        {},         "1",    "粤执0001", "广州市市场监督管理局", "张三", "男", "行政编制", "科长", "020-1234",
        "市场监管", "食品", "行政执法", "2030-12-31",           true,   5};
    // Numbers that must stay text: leading zeros, decimals, exponents, a formula-like text.
    v[1] = {{},     "007", "000123", "单位",  "李四", "女", "", "", "13800000000",
            "1.50", "3E5", "=1+1",   "45291", false,  0};
    // Long cells.
    v[2] = {{}, "3", longText, longChinese, "王五", "", "", "", "", "", "", "", "", false, 0};
    // Empty fields between filled ones, a space inside kept (those around a
    // text are dropped when it is stored).
    v[3] = {{}, "", "", "前后 空格", "赵六", "", "", "", "", "", "", "", "", false, 0};
    return v;
  }();
  for (const auto& r : cases) ASSERT_TRUE(store::AddInspector(r).ok());
  store::Inspector gone = cases[0];
  gone.Name = "已删除";
  ASSERT_TRUE(store::AddInspector(gone).ok());
  ASSERT_TRUE(store::DeleteInspectors({5}).ok());

  const std::string book = Download("/exportIns", {});
  const Rows rows = ReadSheet(book, 0);
  ASSERT_EQ(5u, rows.size());  // header + the four live ones
  EXPECT_EQ("是", rows[1].at(12));
  // "match=part": 13800000000 by a part of it.
  const Rows part = ReadSheet(Download("/exportIns", {{"phone", "3800"}, {"match", "part"}}), 0);
  ASSERT_EQ(2u, part.size());
  EXPECT_EQ("李四", part[1].at(3));

  UseEmptyDatabase("second.dll");
  auto r = PostMultipart("/imptInspector", {{"file", book, "执法人员.xlsx", ""}});
  ASSERT_TRUE(r);
  EXPECT_NE(std::string::npos, r->body.find("成功导入4条数据")) << r->body;
  const auto back = LiveInspectors();
  ASSERT_EQ(cases.size(), back.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Texts(cases[i]), Texts(back[i])) << "row " << i;
}

TEST_F(ExportTest, MerchantRegisterRoundTripsAndFollowsTheListFilter) {
  std::vector<store::Merchant> cases(3);
  cases[0] = {{},
              "1",
              "天河区",
              "91440101MA5CXXXX0X",
              "广州某某贸易有限公司",
              "陈七",
              std::string(250, 'A') + "路1号",
              "020-88888888",
              "A",
              2};
  cases[1] = {{}, "02", "越秀区", "0044", "某某商行", "周八", "北京路", "13900000000", "D", 0};
  cases[2] = {{}, "3", "海珠区", "0055", "某某商行", "吴九", "", "", "", 0};
  for (const auto& m : cases) ASSERT_TRUE(store::AddMerchant(m).ok());

  // The filter of "/allMc": only the two named 某某商行.
  const Rows filtered = ReadSheet(Download("/exportMc", {{"name", "某某商行"}}), 0);
  ASSERT_EQ(3u, filtered.size());
  EXPECT_EQ(exporting::MerchantHeader(), filtered[0]);
  EXPECT_EQ("0044", filtered[1].at(2));
  // "match=part" as the list has it: a part of the name, with a part of the phone.
  const Rows part =
      ReadSheet(Download("/exportMc", {{"name", "某某"}, {"phone", "888"}, {"match", "part"}}), 0);
  ASSERT_EQ(2u, part.size());
  EXPECT_EQ("91440101MA5CXXXX0X", part[1].at(2));
  // The class filter: the entities of class D.
  const Rows classD = ReadSheet(Download("/exportMc", {{"riskClass", "D"}}), 0);
  ASSERT_EQ(2u, classD.size());
  EXPECT_EQ("0044", classD[1].at(2));
  EXPECT_EQ("D", classD[1].at(7));

  const std::string book = Download("/exportMc", {});
  UseEmptyDatabase("second.dll");
  auto r = PostMultipart("/imptMc", {{"file", book, "市场主体.xlsx", ""}});
  ASSERT_TRUE(r);
  EXPECT_NE(std::string::npos, r->body.find("成功导入3条数据")) << r->body;
  const auto back = LiveMerchants();
  ASSERT_EQ(cases.size(), back.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Texts(cases[i]), Texts(back[i])) << "row " << i;
}

// The header texts of the first sheet's columns whose style has number
// format 49 (text), joined by spaces.
std::string TextColumns(const std::string& book, const std::vector<std::string>& header) {
  std::ofstream("text-columns.xlsx", std::ios::binary) << book;
  const auto parts = docx::testing::ReadZip("text-columns.xlsx");
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  const std::string& styles = parts.at("xl/styles.xml");
  const std::string xfs = styles.substr(styles.find("<cellXfs"));
  std::vector<std::string> formats;  // numFmtId of each cell style
  static const std::regex xf(R"re(<xf [^>]*numFmtId="(\d+)")re");
  for (auto it = std::sregex_iterator(xfs.begin(), xfs.begin() + xfs.find("</cellXfs>"), xf);
       it != std::sregex_iterator(); ++it) {
    formats.push_back((*it)[1]);
  }
  std::string out;
  static const std::regex col(R"re(<col min="(\d+)" max="(\d+)"[^>]* style="(\d+)")re");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), col); it != std::sregex_iterator(); ++it) {
    if (formats.at(std::stoul((*it)[3])) != "49") continue;
    for (size_t c = std::stoul((*it)[1]); c <= std::stoul((*it)[2]); ++c)
      out += (out.empty() ? "" : " ") + header.at(c - 1);
  }
  return out;
}

// The data sheet holds the header alone, so an unfilled template imports
// nothing (no example record); the example and the rules are on 填写说明,
// one line per column.
TEST_F(ExportTest, TemplatesHoldTheHeaderAndTheirGuideOnASecondSheet) {
  for (const auto& [kind, route, header, example] :
       std::vector<std::tuple<std::string, std::string, std::vector<std::string>, std::string>>{
           {"ins", "/imptInspector", exporting::InspectorHeader(), "张三"},
           {"mc", "/imptMc", exporting::MerchantHeader(), "某某贸易有限公司"}}) {
    SCOPED_TRACE(kind);
    const std::string book = Download("/template", {{"kind", kind}});
    const Rows rows = ReadSheet(book, 0);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(header, rows[0]);
    auto wb = xlsx::Workbook::Open(book);
    ASSERT_TRUE(wb.ok());
    ASSERT_EQ(2u, (*wb)->SheetCount());
    EXPECT_EQ("填写说明", (*wb)->Sheet(1).name());
    const Rows guide = ReadSheet(book, 1);
    ASSERT_GT(guide.size(), header.size());
    for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], guide[i + 1][0]);
    bool exampleFound = false;
    for (const auto& line : guide) exampleFound = exampleFound || (line.size() > 2 && line[2] == example);
    EXPECT_TRUE(exampleFound);
    auto r = PostMultipart(route, {{"file", book, "t.xlsx", ""}});
    ASSERT_TRUE(r);
    EXPECT_NE(std::string::npos, r->body.find("\"msg\":\"导入失败\"")) << r->body;
    // The code and telephone columns are formatted as text (the built-in
    // format 49), so that what a user types there stays text; no other is.
    EXPECT_EQ(kind == "ins" ? "执法证编号 单位电话" : "统一社会信用代码/组织机构代码 联系电话",
              TextColumns(book, header));
  }
  auto bad = Call("/template", {{"kind", "x"}});
  EXPECT_EQ("无效的模板类型", bad["msg"]);
}

TEST_F(ExportTest, WrittenFilesGetNewNamesAndCanBeFetchedByName) {
  // Without download=1 the file is handed to the desktop's opener (here one
  // that does nothing) and the answer names the file written under export/.
  FakeOpener();
  auto a = Call("/template", {{"kind", "mc"}});
  auto b = Call("/template", {{"kind", "mc"}});
  ASSERT_TRUE(a["success"].get<bool>()) << last_body_;
  ASSERT_TRUE(b["success"].get<bool>());
  const std::string first = a["data"], second = b["data"];
  EXPECT_NE(first, second);
  EXPECT_EQ(2u, ExportFiles().size());
  // The earlier file itself, not written again.
  const std::string bytes = Download("/template", {{"file", first}});
  EXPECT_EQ(Rows{exporting::MerchantHeader()}, ReadSheet(bytes, 0));
  EXPECT_EQ(2u, ExportFiles().size());
  // Names that would leave export/ are refused.
  for (const std::string name :
       {"../core.dll", "..\\core.dll", "/etc/passwd", ".work-1.xlsx", "missing.xlsx"}) {
    auto r = Call("/exportMc", {{"download", "1"}, {"file", name}});
    EXPECT_EQ("没有这个导出文件", r["msg"]) << name;
  }
}

// The program's window asks for each file with "save=1": it is kept next to
// the data and handed to the desktop's opener, never sent as an attachment;
// what is kept is what the browser's download holds.
TEST_F(ExportTest, TheWindowsFilesAreKeptAndOpenedOnTheDesktop) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener is faked with a shell script";
#endif
  FakeOpener("printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\nexit 0\n");
  draw_testing::AddInspectors({.count = 2, .leader = true});
  draw_testing::AddInspectors({.count = 4});
  draw_testing::AddMerchants({.count = 10});
  draw_testing::SetCounts("2", "2", "3");
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const std::string id = std::to_string(drawn["data"]["ID"].get<uint64_t>());
  auto backup = Call("/backup");
  ASSERT_TRUE(backup["success"].get<bool>()) << last_body_;
  auto written = Call("/template", {{"kind", "ins"}});
  ASSERT_TRUE(written["success"].get<bool>()) << last_body_;
  std::filesystem::remove("bin/opened");

  struct Case {
    const char* route;
    testing_support::Params params;
    const char* folder;  // where the kept file lies
  };
  const Case cases[] = {
      {"/proofHis", {{"id", id}}, "export"},
      {"/chainHead", {{"download", "1"}}, "export"},
      {"/openDoc", {{"id", id}, {"download", "1"}}, "doc"},
      {"/backups", {{"download", "1"}, {"name", backup["data"].get<std::string>()}}, "backup"},
      {"/exportIns", {{"download", "1"}, {"file", written["data"].get<std::string>()}}, "export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    auto asDownload = Get(c.route, c.params);
    ASSERT_TRUE(asDownload);
    ASSERT_NE(std::string::npos, asDownload->Header("Content-Disposition").find("attachment"));

    testing_support::Params kept = c.params;
    kept.emplace("save", "1");
    auto r = Call(c.route, kept);
    ASSERT_TRUE(r["success"].get<bool>()) << last_body_;
    const std::string path = r["data"];
    EXPECT_EQ(0u, path.rfind(std::string(c.folder) + "/", 0)) << path;
    EXPECT_NE(std::string::npos, r["msg"].get<std::string>().find(c.folder)) << r["msg"];
    EXPECT_EQ(asDownload->body, testing_support::ReadAll(path));
    // The opener was handed that file (absolute) and nothing else.
    const std::string opened = testing_support::ReadAll("bin/opened");
    EXPECT_EQ(std::filesystem::absolute(path).string() + "\n", opened);
    std::filesystem::remove("bin/opened");
  }

  // Without an application for it the file is kept all the same, and the
  // answer says where.
  FakeOpener("exit 3\n");
  auto r = Call("/chainHead", {{"download", "1"}, {"save", "1"}});
  ASSERT_TRUE(r["success"].get<bool>()) << last_body_;
  EXPECT_EQ("文件保存在export目录中，本机没有能打开它的程序", r["msg"]);
  EXPECT_TRUE(std::filesystem::is_regular_file(r["data"].get<std::string>()));
}

TEST_F(ExportTest, DrawWorkbookHasEveryColumnAndTheSettings) {
  draw_testing::AddInspectors({.count = 2, .leader = true});
  draw_testing::AddInspectors({.count = 4});
  draw_testing::AddMerchants({.count = 6});
  draw_testing::SetCounts("2", "1", "2");
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const std::string id = std::to_string(drawn["data"]["ID"].get<uint64_t>());

  const std::string book = Download("/exportHis", {{"id", id}});
  const Rows rows = ReadSheet(book, 0);
  ASSERT_EQ(1u + 2 * 2, rows.size());
  EXPECT_EQ(exporting::DrawHeader(), rows[0]);
  const auto& group1 = drawn["data"]["Groups"][0];
  const auto& first = rows[1];
  ASSERT_EQ(14u, first.size());
  // 检查结果, 检查日期, 处理情况: left for the inspectors to fill in.
  EXPECT_EQ((std::vector<std::string>{"", "", ""}),
            std::vector<std::string>(first.begin() + 11, first.end()));
  EXPECT_EQ(19u, first[0].size());  // "yyyy-MM-dd hh:mm:ss"
  EXPECT_EQ("1", first[1]);
  EXPECT_EQ(group1["Leader"]["Name"], first[2]);
  EXPECT_EQ(group1["Leader"]["Number"], first[3]);
  const std::string insp = group1["Inspactors"][0]["Name"].get<std::string>() + "(" +
                           group1["Inspactors"][0]["Number"].get<std::string>() + ")";
  EXPECT_EQ(insp, first[4]);
  bool found = false;
  for (const auto& m : group1["Merchants"])
    found = found || (m["Name"] == first[5] && m["Number"] == first[6]);
  EXPECT_TRUE(found) << first[5];
  EXPECT_EQ("2", rows[3][1]);

  const Rows settings = ReadSheet(book, 1);
  ASSERT_EQ(2u, settings.size());
  EXPECT_EQ(exporting::DrawSettingsHeader(), settings[0]);
  EXPECT_EQ((std::vector<std::string>{id, first[0], "2", "1", "2", drawn["data"]["DocName"],
                                      drawn["data"]["ProofHash"], "否", "0", "不限", "不限", "不限", "0",
                                      "按数量"}),
            settings[1]);
  const Rows none = ReadSheet(book, 2);
  ASSERT_EQ(1u, none.size());
  EXPECT_EQ(exporting::DrawRecusalHeader(), none[0]);

  // After a recusal under rules and a scope: the settings sheet names them,
  // the recusals sheet tells who was replaced by whom and why.
  draw_testing::Exec("UPDATE merchants SET area = '甲区' WHERE id <= 5");
  ASSERT_TRUE(Call("/saveCfg", {{"GROUP_COUNT", "2"},
                                {"INSPACTOR_COUNT", "1"},
                                {"MAERCHENT_COUNT", "2"},
                                {"RULE_VALIDITY", "1"},
                                {"RULE_REST_DAYS", "0"},
                                {"SCOPE_AREAS", "甲区"}})["success"]
                  .get<bool>());
  draw_testing::AddInspectors({.count = 2, .leader = true});
  auto scoped = Call("/assign");
  ASSERT_TRUE(scoped["success"].get<bool>()) << last_body_;
  const std::string scopedId = std::to_string(scoped["data"]["ID"].get<uint64_t>());
  const auto& recused = scoped["data"]["Groups"][1]["Merchants"][0];
  auto r = Call("/recuse", {{"id", scopedId},
                            {"memberId", std::to_string(recused["ID"].get<uint64_t>())},
                            {"kind", "merchant"},
                            {"reason", "曾在该单位任职"}});
  ASSERT_TRUE(r["success"].get<bool>()) << last_body_;
  const std::string scopedBook = Download("/exportHis", {{"id", scopedId}});
  const Rows scopedSettings = ReadSheet(scopedBook, 1);
  ASSERT_EQ(2u, scopedSettings.size());
  EXPECT_EQ((std::vector<std::string>{"是", "0", "甲区", "不限", "不限", "0", "按数量"}),
            std::vector<std::string>(scopedSettings[1].begin() + 7, scopedSettings[1].end()));
  const Rows recusals = ReadSheet(scopedBook, 2);
  ASSERT_EQ(2u, recusals.size());
  const auto& replacement = r["data"]["Recusals"][0];
  EXPECT_EQ((std::vector<std::string>{scopedId, scopedSettings[1][1], "2", "被抽检单位", recused["Name"],
                                      recused["Number"], "曾在该单位任职", recusals[1][7],
                                      replacement["ReplacementName"], replacement["ReplacementNumber"]}),
            recusals[1]);
  EXPECT_EQ(19u, recusals[1][7].size());

  EXPECT_EQ("无效的ID", Call("/exportHis", {{"id", "999"}})["msg"]);
  EXPECT_EQ("无效的ID", Call("/exportHis", {{"id", "abc"}})["msg"]);
}

// A draw outlives the registers: after a drawn entity is deleted and the
// inspector register re-imported from its own export (which replaces every
// row), the history, the draw workbook and the re-check still tell the draw
// as it was made, the gone members marked.
TEST_F(ExportTest, HistoryExportAndRecheckAgreeAfterTheRegistersChange) {
  draw_testing::AddInspectors({.count = 3, .leader = true});
  draw_testing::AddInspectors({.count = 8});
  draw_testing::AddMerchants({.count = 30});
  draw_testing::SetCounts("3", "2", "5");
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const std::string id = std::to_string(drawn["data"]["ID"].get<uint64_t>());

  // Names by group, as a reader of each view sees them.
  struct View {
    std::vector<std::string> leaders, inspectors, merchants;
    bool operator==(const View&) const = default;
  };
  auto fromJson = [](const nlohmann::ordered_json& his) {
    View v;
    for (const auto& g : his["Groups"]) {
      v.leaders.push_back(g["Leader"]["Name"].get<std::string>());
      for (const auto& i : g["Inspactors"]) v.inspectors.push_back(i["Name"].get<std::string>());
      for (const auto& m : g["Merchants"]) v.merchants.push_back(m["Name"].get<std::string>());
    }
    return v;
  };
  const View asDrawn = fromJson(drawn["data"]);
  ASSERT_EQ(15u, asDrawn.merchants.size());
  const std::string goneEntity = asDrawn.merchants[6];
  const uint64_t goneId = drawn["data"]["Groups"][1]["Merchants"][1]["ID"].get<uint64_t>();

  struct Step {
    const char* what;
    std::function<void()> change;
    size_t goneEntities;  // entities marked in the answers after the step
    bool peopleGone;
  } steps[] = {
      {"an entity deleted",
       [&] {
         ASSERT_TRUE(Call("/delMc", {{"id", std::to_string(goneId)}})["success"].get<bool>());
       },
       1, false},
      {"the inspector register re-imported",
       [&] {
         const std::string book = Download("/exportIns", {});
         auto r = PostMultipart("/imptInspector", {{"file", book, "执法人员.xlsx", ""}});
         ASSERT_TRUE(r);
         ASSERT_NE(std::string::npos, r->body.find("\"success\":true")) << r->body;
       },
       // The same people named again: their records stay, nobody is gone.
       1, false},
      {"the inspector register cleared", [&] { ASSERT_TRUE(Call("/clearIns")["success"].get<bool>()); }, 1,
       true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    auto shown = Call("/showHis", {{"id", id}});
    ASSERT_TRUE(shown["success"].get<bool>()) << last_body_;
    EXPECT_EQ(asDrawn, fromJson(shown["data"]));
    size_t goneEntities = 0, gonePeople = 0;
    for (const auto& g : shown["data"]["Groups"]) {
      gonePeople += g["Leader"]["Deleted"].get<bool>();
      for (const auto& i : g["Inspactors"]) gonePeople += i["Deleted"].get<bool>();
      for (const auto& m : g["Merchants"]) goneEntities += m["Deleted"].get<bool>();
    }
    EXPECT_EQ(step.goneEntities, goneEntities);
    EXPECT_EQ(step.peopleGone ? 9u : 0u, gonePeople);

    const Rows rows = ReadSheet(Download("/exportHis", {{"id", id}}), 0);
    ASSERT_EQ(1u + 15, rows.size());
    View exported;
    for (size_t r = 1; r < rows.size(); ++r) exported.merchants.push_back(rows[r][5]);
    EXPECT_EQ(goneEntity + "（已删除）", exported.merchants[6]);
    exported.merchants[6] = goneEntity;
    EXPECT_EQ(asDrawn.merchants, exported.merchants);
    EXPECT_EQ(asDrawn.leaders[0] + (step.peopleGone ? "（已删除）" : ""), rows[1][2]);

    auto verdict = Call("/verifyHis", {{"id", id}});
    EXPECT_EQ("复核一致", verdict["msg"]) << last_body_;
  }
}

TEST_F(ExportTest, DateRangeExportHoldsTheDrawsOfThoseDays) {
  draw_testing::AddInspectors({.count = 2, .leader = true});
  draw_testing::AddInspectors({.count = 2});
  draw_testing::AddMerchants({.count = 4});
  draw_testing::SetCounts("1", "1", "1");
  ASSERT_TRUE(Call("/assign")["success"].get<bool>());
  auto second = Call("/assign");
  ASSERT_TRUE(second["success"].get<bool>());
  // The draw's local day, as its time is written in JSON.
  const std::string day = second["data"]["InspactTime"].get<std::string>().substr(0, 10);
  // An older draw, years before.
  draw_testing::Exec("UPDATE inspact_his SET inspact_time='2001-02-03 10:00:00+08:00' WHERE id=1");

  const Rows now = ReadSheet(Download("/exportHis", {{"from", day}, {"to", day}}), 1);
  ASSERT_EQ(2u, now.size());
  EXPECT_EQ("2", now[1][0]);
  const Rows both = ReadSheet(Download("/exportHis", {{"from", "2001-02-03"}, {"to", day}}), 1);
  ASSERT_EQ(3u, both.size());
  EXPECT_EQ("1", both[1][0]);  // oldest first
  const Rows none = ReadSheet(Download("/exportHis", {{"from", "2001-02-04"}, {"to", "2001-02-05"}}), 0);
  EXPECT_EQ(1u, none.size());

  struct BadCase {
    testing_support::Params params;
    const char* msg;
  };
  const BadCase bad[] = {
      {{{"from", "2001-2-3"}, {"to", day}}, "日期格式应为 yyyy-MM-dd"},  // not padded
      {{{"from", "2026-13-45"}, {"to", day}}, "日期格式应为 yyyy-MM-dd"},
      {{{"from", "2001-01-01"}, {"to", "2026-02-29"}}, "日期格式应为 yyyy-MM-dd"},
      {{{"from", day}}, "请给出抽取结果的ID，或起止日期(yyyy-MM-dd)"},  // no end
      {{{"from", day}, {"to", "2001-01-01"}}, "开始日期不能晚于结束日期"},
  };
  for (const auto& c : bad) EXPECT_EQ(c.msg, Call("/exportHis", c.params)["msg"]);
}

}  // namespace
}  // namespace api
