// The upload handlers driven with multipart requests against a temporary
// database: answers, counts and what the registers hold afterwards.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <nlohmann/json.hpp>

#include "api/handlers.h"
#include "import/parse.h"
#include "api/routes.h"
#include "http/server.h"
#include "draw/test_registers.h"
#include "store/internal/db.h"
#include "store/internal/fault_plan.h"
#include "store/test_database.h"
#include "xlsx/test_workbooks.h"

namespace api {
namespace {

using xlsx::testing::BuildTextSheet;
using xlsx::testing::BuildXlsx;
using xlsx::testing::BuildZip;
using xlsx::testing::MinimalParts;
using xlsx::testing::SheetXml;
using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kInspectorHead = {
    "序号", "执法证件编号", "单位名称", "姓名", "性别", "编制性质", "职务", "单位电话", "执法类别", "有效期"};

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_.status().ok()) << file_.status().error();
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    // The schema's own tables when present; the same columns otherwise.
    (*db)->exec(
        "CREATE TABLE IF NOT EXISTS inspactors (id integer primary key autoincrement, created_at datetime,"
        " updated_at datetime, deleted_at datetime, seq varchar(255), number varchar(255), dept varchar(255),"
        " name varchar(255), gender varchar(255), staff_type varchar(255), rank varchar(255),"
        " phone varchar(255), catagory varchar(255), catagory1 varchar(255), enforcement_type varchar(255),"
        " validity varchar(255), is_leader bool, assign_count integer)");
    (*db)->exec(
        "CREATE TABLE IF NOT EXISTS merchants (id integer primary key autoincrement, created_at datetime,"
        " updated_at datetime, deleted_at datetime, seq varchar(255), area varchar(255), number varchar(255),"
        " name varchar(255), legal_person varchar(255), address varchar(255), phone varchar(255),"
        " assign_count integer)");
  }

  // Posts `bytes` as the form field `field` and returns the answer's envelope.
  nlohmann::json Upload(void (*handler)(const Req&, Res&), const std::string& bytes,
                        const std::string& field = "file") {
    httplib::Request sent;
    sent.files.emplace(field,
                       httplib::MultipartFormData{field, bytes, "book.xlsx", "application/octet-stream"});
    httplib::Response answer;
    Res res(answer);
    handler(Req(sent), res);
    return nlohmann::json::parse(answer.body);
  }

  // Every row of a table as "live|name|number|other columns", in id order.
  std::vector<std::string> Dump(const std::string& table, const std::string& columns) {
    std::vector<std::string> out;
    auto db = store::OpenDb();
    SQLite::Statement q(**db, "SELECT deleted_at IS NULL, " + columns + " FROM " + table + " ORDER BY id");
    while (q.executeStep()) {
      std::string line = q.getColumn(0).getInt() ? "live" : "deleted";
      for (int i = 1; i < q.getColumnCount(); ++i) line += "|" + q.getColumn(i).getString();
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> Inspectors() {
    return Dump("inspactors", "name, number, phone, validity, is_leader");
  }

  store::testing::TempDatabase file_;
};

Rows InspectorRows(int named) {
  Rows rows = {kInspectorHead};
  for (int i = 1; i <= named; ++i) {
    rows.push_back({std::to_string(i), "N" + std::to_string(i), "局", "人" + std::to_string(i), "男", "", "",
                    "555", "", ""});
  }
  return rows;
}

TEST_F(ImportTest, CountsAndMessages) {
  Rows nameless = InspectorRows(3);
  for (size_t i = 1; i < nameless.size(); ++i) nameless[i][3] = "";
  const std::string noLeaders = "表中没有“组长”列：已有的人员保留原有的组长标记";
  struct Case {
    const char* what;
    std::string bytes;
    bool success;
    std::string msg;
    std::string data;  // the answer's detail
  } cases[] = {
      {"header only", BuildTextSheet(InspectorRows(0)), false, "导入失败",
       R"({"Added":0,"Replaced":0,"Updated":0,"FieldsChanged":0,"Unchanged":0,"Missing":0,"MissingList":[],"Skipped":0,"Notes":[]})"},
      {"empty sheet", BuildTextSheet({}), false, "导入失败",
       R"({"Added":0,"Replaced":0,"Updated":0,"FieldsChanged":0,"Unchanged":0,"Missing":0,"MissingList":[],"Skipped":0,"Notes":[]})"},
      {"rows without names", BuildTextSheet(nameless), false, "导入失败",
       R"({"Added":0,"Replaced":0,"Updated":0,"FieldsChanged":0,"Unchanged":0,"Missing":0,"MissingList":[],"Skipped":3,"Notes":["第2行：姓名为空，未导入","第3行：姓名为空，未导入","第4行：姓名为空，未导入"]})"},
      {"9 named rows", BuildTextSheet(InspectorRows(9)), true, "成功导入9条数据.",
       R"({"Added":9,"Replaced":0,"Updated":0,"FieldsChanged":0,"Unchanged":0,"Missing":0,"MissingList":[],"Skipped":0,"Notes":[")" +
           noLeaders + R"("]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = Upload(imptInspector, c.bytes);
    EXPECT_EQ(c.success, env["success"]);
    EXPECT_EQ(c.msg, env["msg"]);
    EXPECT_EQ(0, env["code"]);
    EXPECT_EQ(nlohmann::json::parse(c.data), env["data"]);
  }
  EXPECT_EQ(9u, Inspectors().size());
}

// A text longer than a register holds (a 企业名称 of 300 million characters
// made a page of the register 315 MB): its row is left out and named; the
// same text typed on the page is refused with the field's name.
TEST_F(ImportTest, OverlongTextsAreRefused) {
  std::string name;
  for (int i = 0; i < 256; ++i) name += "长";
  Rows rows = InspectorRows(2);
  rows[2][3] = name;
  auto env = Upload(imptInspector, BuildTextSheet(rows));
  EXPECT_EQ("成功导入1条数据.", env["msg"]);
  EXPECT_EQ(1, env["data"]["Skipped"]);
  EXPECT_NE(env["data"]["Notes"].dump().find("第3行：姓名超过255字，未导入"), std::string::npos)
      << env.dump();
  httplib::Request sent;
  sent.params.emplace("inspactor", nlohmann::json{{"Name", name}, {"Dept", "局"}}.dump());
  httplib::Response answer;
  Res res(answer);
  addInspector(Req(sent), res);
  EXPECT_EQ("姓名最多255字", nlohmann::json::parse(answer.body)["msg"]);
  EXPECT_EQ(1u, Inspectors().size());
}

// Files an office has besides .xlsx: a CSV saved by Excel, WPS or Notepad
// is read; an .xls or .et file and a workbook with a password are named,
// with what to do.
TEST_F(ImportTest, FilesOtherThanXlsx) {
  const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const std::string encrypted("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  struct Case {
    const char* what;
    std::string bytes;
    std::string msg;
  } cases[] = {
      {"an .xls or .et file", compound + std::string(600, '\0') + "Workbook",
       "这是.xls或.et格式的文件：请用Excel或WPS另存为.xlsx后导入"},
      {"a workbook with a password", compound + std::string(600, '\0') + encrypted,
       "工作簿设有打开密码：请先去掉工作簿的密码，再导入"},
      // 序号,执法证件编号,姓名 / 1,N1,张三 in GBK
      {"CSV in GBK",
       "\xD0\xF2\xBA\xC5,\xD6\xB4\xB7\xA8\xD6\xA4\xBC\xFE\xB1\xE0\xBA\xC5,\xD0\xD5\xC3\xFB\r\n1,N1,"
       "\xD5\xC5\xC8\xFD\r\n",
       "成功导入1条数据."},
      {"CSV in UTF-8 with its mark", "\xEF\xBB\xBF序号,执法证件编号,姓名\n2,N2,李四\n3,N3,王五\n",
       "成功导入2条数据."},
      {"some other file", std::string("\x01\x02\0\x03", 4), "文件不包含有效的Excel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.msg, Upload(imptInspector, c.bytes)["msg"]);
  }
  EXPECT_EQ((std::vector<std::string>{"live|张三|N1|||0", "live|李四|N2|||0", "live|王五|N3|||0"}),
            Inspectors());
}

// A re-import names the same people again: their records stay (the same
// ids, the leader mark and the draw counter with them) and nothing is added.
TEST_F(ImportTest, ReimportUpdatesTheSamePeople) {
  Rows rows = InspectorRows(2);
  rows.push_back(rows[2]);  // the same person twice in one upload
  rows.push_back({"9", "OTHER", "局", "人1", "女", "", "", "", "", ""});  // same name, other number
  auto first = Upload(imptInspector, BuildTextSheet(rows));
  ASSERT_EQ("成功导入4条数据.", first["msg"]);
  EXPECT_EQ(3, first["data"]["Added"]);  // the repeated row named its twin again
  EXPECT_EQ(1, first["data"]["Replaced"]);
  {
    auto db = store::OpenDb();
    (*db)->exec("UPDATE inspactors SET is_leader=1, assign_count=3 WHERE name='人1' AND number='N1'");
  }
  auto again = Upload(imptInspector, BuildTextSheet(rows));
  ASSERT_EQ("成功导入4条数据.", again["msg"]);
  EXPECT_EQ(0, again["data"]["Added"]);
  EXPECT_EQ(4, again["data"]["Replaced"]);
  EXPECT_EQ(0, again["data"]["Updated"]);
  EXPECT_EQ(3, again["data"]["Unchanged"]);
  // The workbook has no 组长 column: the leader 人1|N1 stays one.
  std::vector<std::string> want = {"live|人1|N1|555||1", "live|人2|N2|555||0", "live|人1|OTHER|||0"};
  EXPECT_EQ(want, Inspectors());
  EXPECT_EQ(3, draw_testing::Scalar("SELECT assign_count FROM inspactors WHERE number = 'N1'"));
}

// 暂停抽取 is no workbook column: an inspector named again keeps it, also
// when the upload holds the inspector twice; a new inspector and one of the
// same name with another number are available; one the upload lacks stays.
TEST_F(ImportTest, ReimportKeepsAPausedInspectorPaused) {
  Rows rows = InspectorRows(3);
  ASSERT_EQ("成功导入3条数据.", Upload(imptInspector, BuildTextSheet(rows))["msg"]);
  {
    auto db = store::OpenDb();
    (*db)->exec("UPDATE inspactors SET paused = 1 WHERE number IN ('N1', 'N3')");
  }
  rows.push_back(rows[1]);                                                // 人1 again
  rows.push_back({"5", "OTHER", "局", "人1", "女", "", "", "", "", ""});  // same name, other number
  rows.push_back({"6", "N6", "局", "人6", "男", "", "", "", "", ""});     // new
  rows.erase(rows.begin() + 3);                                           // 人3 not in the upload
  ASSERT_EQ("成功导入5条数据.", Upload(imptInspector, BuildTextSheet(rows))["msg"]);
  EXPECT_EQ(Dump("inspactors", "number, paused"),
            (std::vector<std::string>{"live|N1|1", "live|N2|0", "live|N3|1", "live|OTHER|0", "live|N6|0"}));
}

// Many rows, numbers repeating both next to each other and far apart (under
// other names too), and a register that already holds one person three
// times: after each upload the newest record of every number holds the last
// row of that number, and nothing else is added.
TEST_F(ImportTest, ManyRowsKeepTheLastRowOfEachNumber) {
  constexpr int kRows = 600;
  Rows rows = {kInspectorHead};
  std::map<std::string, std::string> last;  // number -> "name|phone" of the row that must stay
  for (int i = 1; i <= kRows; ++i) {
    const int k = i % 150 == 0 ? (i - 1) % 97 : i % 97;
    const std::string name = "人" + std::to_string(k);
    const std::string number = "N" + std::to_string(k % 50);
    rows.push_back({std::to_string(i), number, "局", name, "男", "", "", std::to_string(i), "", ""});
    last[number] = name + "|" + std::to_string(i);
  }
  {
    auto db = store::OpenDb();
    for (int copy = 0; copy < 3; ++copy) {
      (*db)->exec("INSERT INTO inspactors (name, number, phone) VALUES ('人1', 'N1', 'by hand')");
    }
  }
  const std::string bytes = BuildTextSheet(rows);
  for (int upload = 1; upload <= 2; ++upload) {
    SCOPED_TRACE(upload);
    ASSERT_EQ("成功导入" + std::to_string(kRows) + "条数据.", Upload(imptInspector, bytes)["msg"]);
    std::map<std::string, std::string> live;
    for (const std::string& line : Inspectors()) {
      // live|name|number|phone|...; the two older records of N1 are left for
      // the register page's merge of duplicates.
      if (line.rfind("live|", 0) != 0 || line.find("by hand") != std::string::npos) continue;
      const size_t a = line.find('|', 5), b = line.find('|', a + 1), c = line.find('|', b + 1);
      const std::string number = line.substr(a + 1, b - a - 1);
      EXPECT_EQ(0u, live.count(number)) << "two live rows of " << number;
      live[number] = line.substr(5, a - 5) + "|" + line.substr(b + 1, c - b - 1);
    }
    EXPECT_EQ(last, live);
    EXPECT_EQ(3u + 49u, Inspectors().size());
  }
}

TEST_F(ImportTest, NumbersKeepTheirTextAndDatesReadAsDates) {
  std::string bytes = BuildXlsx([](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy/m/d");
    worksheet_write_string(ws, 0, 0, "姓名", nullptr);
    worksheet_write_string(ws, 0, 1, "执法证件编号", nullptr);
    worksheet_write_string(ws, 0, 2, "单位电话", nullptr);
    worksheet_write_string(ws, 0, 3, "有效期", nullptr);
    worksheet_write_string(ws, 1, 0, "王五", nullptr);
    worksheet_write_number(ws, 1, 1, 42, nullptr);
    worksheet_write_number(ws, 1, 2, 13912345678.0, nullptr);
    lxw_datetime dt = {2019, 3, 28, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 3, &dt, date);
  });
  ASSERT_EQ(true, Upload(imptInspector, bytes)["success"]);
  EXPECT_EQ((std::vector<std::string>{"live|王五|42|13912345678|2019-03-28|0"}), Inspectors());
}

TEST_F(ImportTest, MerchantSheet) {
  Rows rows = {{"序号", "所属地区", "组织机构代码", "单位名称", "法人", "地址", "联系电话", "", "", "电话"},
               {"1", "东区", "913", "甲店", "赵", "路1号", "123", "", "", "ignored"},
               {"2", "西区", "914", "", "钱", "路2号", "456"},  // no name: parsed, not stored
               {"3", "北区", "915", "乙店", "孙", "路3号", "789"}};
  EXPECT_EQ("成功导入2条数据.", Upload(imptMc, BuildTextSheet(rows))["msg"]);
  EXPECT_EQ((std::vector<std::string>{"live|甲店|913|东区|123", "live|乙店|915|北区|789"}),
            Dump("merchants", "name, number, area, phone"));
}

std::string Fixture(const std::string& name) {
  return xlsx::testing::ReadFileBytes(std::string(LOTVANE_SOURCE_DIR) + "/src/import/testdata/" + name);
}

// Workbooks as Excel writes them (styles with date formats, shared strings, a
// merged title row above the header, the register pages' labels as headers,
// the program's templates filled in), each imported twice: the second time
// every row replaces its first import. (Made with openpyxl, their text then
// moved to the shared strings as Excel keeps it.)
TEST_F(ImportTest, WorkbooksAsExcelWritesThem) {
  const std::string unreadable = "组长有1行无法识别，已按“否”导入（可填：是/否、√/×、Y/N、1/0、true/false）";
  struct Case {
    const char* file;
    void (*handler)(const Req&, Res&);
    std::string table, columns;
    std::vector<std::string> rows;  // live rows after the import
    int64_t records, skipped;
    std::vector<std::string> notes;
  } cases[] = {
      // Dates in custom, Chinese and built-in formats and with a time; 组长
      // as 是, √, " y ", 否, a boolean TRUE and one unreadable; a row without a name.
      {"inspectors_title_dates_leaders.xlsx",
       imptInspector,
       "inspactors",
       "name, number, phone, validity, is_leader",
       {"live|张一|44010001|13800000001|2030-12-31|1", "live|李二|44010002|13800000002|2024-06-30|1",
        "live|王三|44010003|020-1|长期|1", "live|赵四|44010004|020-2|2026-01-05|0",
        "live|孙五|44010005|020-3|2027-03-01|0", "live|周七|44010007|020-4|2029-09-09|1"},
       6,
       1,
       {unreadable, "第7行：组长“组长”无法识别，按“否”导入", "第8行：姓名为空，未导入"}},
      // The 1904 date system; no 组长 column.
      {"inspectors_1904.xlsx",
       imptInspector,
       "inspactors",
       "name, number, validity, is_leader",
       {"live|张一|44010001|2030-12-31|0", "live|李二|44010002|1904-01-01|0"},
       2,
       0,
       {"表中没有“组长”列：已有的人员保留原有的组长标记"}},
      // The merchant page's labels under a title; an entity without a name.
      {"merchants_title_page_labels.xlsx",
       imptMc,
       "merchants",
       "name, number, legal_person, phone",
       {"live|甲贸易有限公司|91440101MA5C000001|陈一|13900000001",
        "live|乙商行|91440101MA5C000002|陈二|020-2"},
       2,
       1,
       {"第5行：企业名称为空，未导入"}},
      // The program's own templates filled in: dates typed as dates, 组长 是,
      // 否 and left empty.
      {"inspector_template_filled.xlsx",
       imptInspector,
       "inspactors",
       "name, number, validity, is_leader",
       {"live|钱一|44010101|2031-05-20|1", "live|钱二|44010102|2022-01-01|0", "live|钱三|44010103|长期|0"},
       3,
       0,
       {}},
      {"merchant_template_filled.xlsx",
       imptMc,
       "merchants",
       "name, number, legal_person, phone",
       {"live|丁贸易有限公司|91440101MA5C100001|赵一|13700000001",
        "live|戊商行|91440101MA5C100002|赵二|020-9"},
       2,
       0,
       {}},
      // The program's merchant template with a row typed into it in
      // LibreOffice (type_into_template.xba): the code and telephone columns
      // are text, so an 18-digit code and a leading 0 are kept as typed.
      {"merchant_template_typed.xlsx",
       imptMc,
       "merchants",
       "name, number, phone",
       {"live|乙公司|913201000002235007|02012345678"},
       1,
       0,
       {}},
      // Saved by LibreOffice's Excel filter (from merchants_codes_as_numbers.fods)
      // with the codes typed as numbers: the 18-digit one is stored as
      // 9.13201000002235E+017, its last digits gone, and is named; the
      // 15-digit one is whole.
      {"merchants_codes_as_numbers.xlsx",
       imptMc,
       "merchants",
       "name, number, risk_class, phone",
       {"live|甲公司|91320100MA1X2Y3Z4K|A|13900001111", "live|乙公司|9.13201000002235E+017|B|13900001111",
        "live|丙商行|320100000012345|D|13900001111"},
       3,
       0,
       {"统一社会信用代码有1行是按数字保存的（科学计数），超过15位的末几位已丢失：请把该列设成文本格式，"
        "重新填写这些行后再导入",
        "第3行：统一社会信用代码“9.13201000002235E+017”是按数字保存的，末几位已丢失"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    ASSERT_FALSE(bytes.empty());
    for (int upload = 1; upload <= 2; ++upload) {
      SCOPED_TRACE(upload);
      auto env = Upload(c.handler, bytes);
      EXPECT_EQ("成功导入" + std::to_string(c.records) + "条数据.", env["msg"]);
      // The second upload names every record again and changes nothing.
      nlohmann::json want = {{"Added", upload == 1 ? c.records : 0},
                             {"Replaced", upload == 1 ? 0 : c.records},
                             {"Updated", 0},
                             {"FieldsChanged", 0},
                             {"Unchanged", upload == 1 ? 0 : c.records},
                             {"Missing", 0},
                             {"MissingList", nlohmann::json::array()},
                             {"Skipped", c.skipped},
                             {"Notes", c.notes}};
      EXPECT_EQ(want, env["data"]);
      std::vector<std::string> live;
      for (const std::string& line : Dump(c.table, c.columns)) {
        if (line.rfind("live|", 0) == 0) live.push_back(line);
      }
      EXPECT_EQ(c.rows, live);
    }
    auto db = store::OpenDb();
    (*db)->exec("DELETE FROM " + c.table);
  }
}

// The 组长 column decides when the workbook has one; without it each
// inspector named again keeps its mark.
TEST_F(ImportTest, LeaderColumnDecidesWhenPresent) {
  Rows rows = {{"姓名", "执法证件编号", "组长"}, {"甲", "1", "是"}, {"乙", "2", ""}, {"丙", "3", "否"}};
  ASSERT_EQ("成功导入3条数据.", Upload(imptInspector, BuildTextSheet(rows))["msg"]);
  auto leaders = [&] { return Dump("inspactors", "name, is_leader"); };
  {
    auto db = store::OpenDb();
    (*db)->exec("UPDATE inspactors SET is_leader = 1 WHERE name = '丙'");
  }
  // Without the column: 甲 and 丙 stay leaders.
  ASSERT_EQ("成功导入3条数据.",
            Upload(imptInspector,
                   BuildTextSheet({{"姓名", "执法证件编号"}, {"甲", "1"}, {"乙", "2"}, {"丙", "3"}}))["msg"]);
  EXPECT_EQ((std::vector<std::string>{"live|甲|1", "live|乙|0", "live|丙|1"}), leaders());
  // With it: 甲 否, 乙 Y, 丙 unreadable (no).
  ASSERT_EQ("成功导入3条数据.", Upload(imptInspector, BuildTextSheet({{"姓名", "执法证件编号", "组长"},
                                                                      {"甲", "1", "否"},
                                                                      {"乙", "2", "Y"},
                                                                      {"丙", "3", "组"}}))["msg"]);
  EXPECT_EQ((std::vector<std::string>{"live|甲|0", "live|乙|1", "live|丙|0"}), leaders());
}

TEST(LeaderMark, TheValuesOfTheColumn) {
  using import::LeaderMark;
  const std::pair<const char*, LeaderMark> cases[] = {
      {"是", LeaderMark::kYes},
      {"√", LeaderMark::kYes},
      {"Y", LeaderMark::kYes},
      {"y", LeaderMark::kYes},
      {"1", LeaderMark::kYes},
      {"TRUE", LeaderMark::kYes},
      {" True ", LeaderMark::kYes},                      // spaces around it
      {"\xE3\x80\x80是\xE3\x80\x80", LeaderMark::kYes},  // full-width spaces
      {"否", LeaderMark::kNo},
      {"×", LeaderMark::kNo},
      {"n", LeaderMark::kNo},
      {"0", LeaderMark::kNo},
      {"false", LeaderMark::kNo},
      {"", LeaderMark::kNo},  // empty: no
      {"  ", LeaderMark::kNo},
      {"组长", LeaderMark::kUnreadable},
      {"yes", LeaderMark::kUnreadable},
      {"2", LeaderMark::kUnreadable},
      {"是的", LeaderMark::kUnreadable},
  };
  for (auto [text, want] : cases) EXPECT_EQ(want, import::ReadLeaderMark(text)) << text;
}

TEST(CodeStoredAsFloat, OnlyTheExponentFormOfANumber) {
  const struct {
    const char* text;
    bool lost;
  } cases[] = {
      {"9.13201000002235E+017", true},   // as LibreOffice writes an 18-digit number
      {"9.1320100000223496E+17", true},  // as Excel writes one
      {"1e5", true},
      {"1.2e-3", true},
      {"913201000002235007", false},  // typed as text, or whole
      {"91320100MA1X2Y3Z4K", false},
      {"320100000012345", false},  // 15 digits: a number keeps them all
      {"3.5", false},
      {"E+17", false},
      {"9.1E", false},
      {"9.E+17", false},
      {"9.1E+17 ", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lost, import::IsCodeStoredAsFloat(c.text)) << c.text;
}

TEST(RiskClass, TheTextFormsOfTheColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"A", "A"},
      {"b", "B"},
      {" C ", "C"},
      {"\xE3\x80\x80"
       "D",
       "D"},  // spaces, also full-width
      {"低风险", "A"},
      {"一般风险", "B"},
      {"较高风险", "C"},
      {"高风险", "D"},
      {"甲", "A"},
      {"乙", "B"},
      {"丙", "C"},
      {"丁", "D"},
      {"", ""},
      {"未分类", ""},
      {"  ", ""},  // no class
      {"E", nullptr},
      {"AB", nullptr},
      {"风险", nullptr},
      {"1", nullptr},  // unreadable
      {"中风险", nullptr},
  };
  for (auto [text, want] : cases) {
    const auto got = import::ReadRiskClass(text);
    if (want) {
      EXPECT_EQ(std::optional<std::string>(want), got) << text;
    } else {
      EXPECT_FALSE(got) << text;
    }
  }
}

// The 风险 column under a title row: each form read as its class, the
// unreadable ones imported without a class and named in the answer. A later
// workbook without the column keeps the classes of the entities it
// replaces; one with the column decides, an empty cell included.
TEST_F(ImportTest, RiskClassColumn) {
  const Rows first = {{"2026年市场主体名录"}, {"统一社会信用代码", "企业名称", "信用风险等级"},
                      {"91A", "甲店", "A"},   {"91B", "乙店", "较高风险"},
                      {"91C", "丙店", "丁"},  {"91D", "丁店", "中等"},
                      {"91E", "戊店", ""}};
  auto env = Upload(imptMc, BuildTextSheet(first));
  EXPECT_EQ("成功导入5条数据.", env["msg"]);
  const nlohmann::json notes = {
      "信用风险等级有1行无法识别，已按未分类导入（可填：A/B/C/D、低风险/一般风险/较高风险/高风险、甲/乙/丙/"
      "丁）",
      "第6行：信用风险等级“中等”无法识别，按未分类导入"};
  EXPECT_EQ(notes, env["data"]["Notes"]);
  auto live = [&] {
    std::vector<std::string> out;
    for (const std::string& line : Dump("merchants", "name, coalesce(risk_class, '')")) {
      if (line.rfind("live|", 0) == 0) out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(
      (std::vector<std::string>{"live|甲店|A", "live|乙店|C", "live|丙店|D", "live|丁店|", "live|戊店|"}),
      live());

  const Rows without = {
      {"统一社会信用代码", "企业名称", "联系电话"}, {"91A", "甲店", "1"}, {"91B", "乙店", "2"}};
  env = Upload(imptMc, BuildTextSheet(without));
  EXPECT_EQ(nlohmann::json::array(), env["data"]["Notes"]);
  EXPECT_EQ(
      (std::vector<std::string>{"live|甲店|A", "live|乙店|C", "live|丙店|D", "live|丁店|", "live|戊店|"}),
      live());

  const Rows with = {{"统一社会信用代码", "企业名称", "风险分类"}, {"91A", "甲店", ""}, {"91C", "丙店", "b"}};
  env = Upload(imptMc, BuildTextSheet(with));
  EXPECT_EQ(nlohmann::json::array(), env["data"]["Notes"]);
  EXPECT_EQ(
      (std::vector<std::string>{"live|甲店|", "live|乙店|C", "live|丙店|B", "live|丁店|", "live|戊店|"}),
      live());
}

// A workbook without the needed header columns is named for what it lacks and
// changes nothing: an inspector sheet given to the entity import (its
// 单位名称 reads as a name), a sheet without a name column, a header below
// the rows searched.
TEST_F(ImportTest, MissingHeaderSaysWhichColumn) {
  Rows late(12, Rows::value_type{"说明"});
  late.push_back(kInspectorHead);
  late.push_back({"1", "N1", "局", "人1"});
  struct Case {
    const char* what;
    void (*handler)(const Req&, Res&);
    std::string bytes;
    std::string msg;
  } cases[] = {
      {"inspector sheet to the entity import", imptMc, BuildTextSheet(InspectorRows(4)),
       "未找到表头“统一社会信用代码”：请使用下载模板的格式"},
      {"entity sheet without a name", imptMc,
       BuildTextSheet({{"序号", "统一社会信用代码", "地址"}, {"1", "91X", "路"}}),
       "未找到表头“企业名称”：请使用下载模板的格式"},
      {"inspector sheet without a name", imptInspector,
       BuildTextSheet({{"序号", "执法证编号", "单位名称"}, {"1", "N1", "局"}}),
       "未找到表头“姓名”：请使用下载模板的格式"},
      {"header below the rows searched", imptInspector, BuildTextSheet(late),
       "未找到表头“姓名”：请使用下载模板的格式"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = Upload(c.handler, c.bytes);
    EXPECT_EQ(false, env["success"]);
    EXPECT_EQ(c.msg, env["msg"]);
    EXPECT_TRUE(Dump("merchants", "name").empty());
    EXPECT_TRUE(Inspectors().empty());
  }
}

TEST_F(ImportTest, RowsAfterAGapOfEmptyRowsAreImported) {
  Rows rows = InspectorRows(2);
  rows.resize(8);
  rows.push_back({"8", "N8", "局", "人8"});
  EXPECT_EQ("成功导入3条数据.", Upload(imptInspector, BuildTextSheet(rows))["msg"]);
}

// A package whose sheet breaks after `good` readable data rows.
std::string BreaksAfterRows(int good) {
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>";
  for (int i = 2; i <= good + 1; ++i) {
    rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) +
            "\" t=\"inlineStr\"><is><t>p" + std::to_string(i) + "</t></is></c></row>";
  }
  return BuildZip(MinimalParts(SheetXml(rows + "<row><c r=\"??\"/></row>")));
}

TEST_F(ImportTest, BadUploadsChangeNothing) {
  ASSERT_EQ(true, Upload(imptInspector, BuildTextSheet(InspectorRows(3)))["success"]);
  const auto before = Inspectors();
  const std::string dtd =
      "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&a;</t></is>"
      "</c></row></sheetData></worksheet>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string field;
    std::string msg;
  } cases[] = {
      {"no field file", BuildTextSheet(InspectorRows(3)), "upload", "读取上传文件出错"},
      // Read as a CSV text, which has no header.
      {"not a zip", "just text", "file", "未找到表头“姓名”：请使用下载模板的格式"},
      {"an .xls file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1000, '\0'), "file",
       "这是.xls或.et格式的文件：请用Excel或WPS另存为.xlsx后导入"},
      {"a zip without workbook", BuildZip({{"a.txt", "x"}}), "file", "文件不包含有效的Excel"},
      {"a workbook without worksheets", BuildZip({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}),
       "file", "文件不包含有效的Excel"},
      {"DTD and entities", BuildZip(MinimalParts(dtd)), "file", "文件不包含有效的Excel"},
      {"sheet breaks after 50 merged rows", BreaksAfterRows(50), "file", "文件不包含有效的Excel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = Upload(imptInspector, c.bytes, c.field);
    EXPECT_EQ(false, env["success"]);
    EXPECT_EQ(c.msg, env["msg"]);
    EXPECT_EQ(before, Inspectors());
  }
}

// Every statement of the merge, on either of its handles, failing in turn:
// the upload fails and the register is left exactly as it was.
TEST_F(ImportTest, AFailedStatementOfTheMergeChangesNothing) {
  Rows first = InspectorRows(3);
  ASSERT_EQ(true, Upload(imptInspector, BuildTextSheet(first))["success"]);
  const auto before = Inspectors();
  Rows again = InspectorRows(200);  // replaces the three, and more than one group of inserts
  const char* faults[] = {
      "BEGIN",              // the write transaction cannot start
      "READ inspactors",    // the live keys cannot be read
      "INSERT inspactors",  // the new records cannot be stored
      "UPDATE inspactors",  // the replaced records cannot be deleted
      "COMMIT",             // everything ran but cannot be made lasting
  };
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    nlohmann::json env;
    {
      store::FaultPlan plan({fault});
      env = Upload(imptInspector, BuildTextSheet(again));
      EXPECT_GT(plan.hits(), 0);
    }
    EXPECT_EQ(false, env["success"]);
    EXPECT_EQ("导入失败", env["msg"]);
    EXPECT_EQ(before, Inspectors());
  }
  EXPECT_EQ("成功导入200条数据.", Upload(imptInspector, BuildTextSheet(again))["msg"]);
}

TEST_F(ImportTest, UploadOverHttpWithASession) {
  http::Server server;
  RegisterRoutes(server);
  auto port = server.Bind("127.0.0.1", 0);
  ASSERT_TRUE(port.ok());
  server.Start(nullptr);
  httplib::Client client("127.0.0.1", *port);
  httplib::MultipartFormDataItems form = {{"file", BuildTextSheet(InspectorRows(4)), "人员.xlsx", ""}};

  auto denied = client.Post("/imptInspector", form);
  ASSERT_TRUE(denied);
  EXPECT_EQ(401, denied->status);
  EXPECT_TRUE(Inspectors().empty());

  auto login = client.Post("/login", "name=admin&pwd=840517", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  std::string cookie = login->get_header_value("Set-Cookie");
  ASSERT_FALSE(cookie.empty()) << login->body;
  httplib::Headers headers = {{"Cookie", cookie.substr(0, cookie.find(';'))},
                              {"X-Lotvane-Token", nlohmann::json::parse(login->body)["data"]["Token"]}};
  auto ok = client.Post("/imptInspector", headers, form);
  ASSERT_TRUE(ok);
  EXPECT_EQ(200, ok->status);
  EXPECT_EQ(
      R"({"msg":"成功导入4条数据.","code":0,"success":true,"data":{"Added":4,"Replaced":0,"Updated":0,"FieldsChanged":0,"Unchanged":0,"Missing":0,"MissingList":[],"Skipped":0,"Notes":["表中没有“组长”列：已有的人员保留原有的组长标记"]},"pagger":{"total":0,"pageSize":0,"currentPage":0}})",
      ok->body);
  EXPECT_EQ(4u, Inspectors().size());
  server.Stop();
}

}  // namespace
}  // namespace api
