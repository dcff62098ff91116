/*
 * Covers the result document in two layers. The tests of names and layout build a Document in
 * memory and compare its paragraphs item by item, with no disk involved. The tests on
 * ResultDocFiles run the saving code for real, each in an empty working directory, because
 * GenAssignDoc writes to relative paths. That directory belongs to the whole process, so two of
 * these tests must not run at once in one process.
 */
#include "docx/result_doc.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "docx/package_reader_test_util.h"
#include "testing/u8path.h"

namespace docx {
namespace {

using testing::ReadFile;
using testing::ReadParagraphs;
using testing::ReadZip;
using testing::TempDir;
using testing::XmlError;
using Items = std::vector<std::string>;

constexpr int32_t kCst = 8 * 3600;
const base::DateTime kDrawTime{1553756873, 0, kCst};  // 2019-03-28 15:07:53 +08:00
// Spelled out again, as the constant in the implementation is local to its file; a change of the
// signature line has to be made in both places.
const char* const kSignature = "T:抽取人员签字：            监督人员签字：            领导签字：";

store::Inspector Inspector(uint64_t id, std::string name, std::string phone, std::string number) {
  store::Inspector ins;
  ins.ID = id;
  ins.Name = std::move(name);
  ins.Phone = std::move(phone);
  ins.Number = std::move(number);
  return ins;
}

// All share ID 1, which does no harm here: the builder looks at the ID of a group's leader only.
store::Merchant Entity(std::string number, std::string name, std::string legal, std::string phone,
                       std::string address) {
  store::Merchant mc;
  mc.ID = 1;
  mc.Number = std::move(number);
  mc.Name = std::move(name);
  mc.LegalPerson = std::move(legal);
  mc.Phone = std::move(phone);
  mc.Address = std::move(address);
  return mc;
}

// Makes padding countable in the expected lines below.
std::string Spaces(int n) { return std::string(n, ' '); }

// Checks the XML with expat before reading it, so malformed output is reported with its reason and
// not just as odd paragraphs.
std::vector<testing::ParagraphView> Paragraphs(const Document& doc) {
  const std::string xml = doc.DocumentXml();
  EXPECT_EQ("", XmlError(xml));
  return ReadParagraphs(xml);
}

// Runs each test in an empty working directory of its own.
class ResultDocFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // Runs before dir_ is destroyed, so the process has left the directory by the time it is
  // removed; some systems refuse to delete a working directory.
  void TearDown() override { std::filesystem::current_path(old_); }

  TempDir dir_;
  std::filesystem::path old_;
};

// The third time is 16:30 UTC on 31 December; its offset of eight hours carries it to 00:30 on 1
// January and into the next year. Its 999,999,999 nanoseconds must not round the second up.
TEST(GenDocName, LocalWallClockZeroPadded) {
  const struct {
    base::DateTime t;
    const char* name;
  } kCases[] = {
      {kDrawTime, "2019年03月28日15时07分53秒.docx"},
      {{1577934245, 0, 0}, "2020年01月02日03时04分05秒.docx"},               // UTC, all single digits
      {{1577809800, 999'999'999, kCst}, "2020年01月01日00时30分00秒.docx"},  // offset moves the date
  };
  for (const auto& c : kCases) EXPECT_EQ(c.name, GenDocName(c.t));
}

TEST(BuildAssignDoc, NoGroupsGivesFourParagraphs) {
  store::DrawRecord his;  // Groups absent
  his.DrawTime = kDrawTime;
  // An absent list and an empty one must give the same document: two titles, the time line and the
  // signatures.
  for (bool emptyList : {false, true}) {
    if (emptyList) his.Groups.emplace();
    const auto paras = Paragraphs(BuildAssignDoc(his, kDrawTime));
    ASSERT_EQ(4u, paras.size());
    const Items titleProps = {"pStyle=Title", "jc=center"};
    EXPECT_EQ(titleProps, paras[0].props);
    EXPECT_EQ(Items{"T:Lotvane"}, paras[0].items);
    EXPECT_EQ(titleProps, paras[1].props);
    EXPECT_EQ(Items{"T:抽检结果"}, paras[1].items);
    EXPECT_EQ(Items{"jc=center"}, paras[2].props);
    EXPECT_EQ(1u, paras[2].runs);
    // With no groups and no recusals the time line is the last run written, so the three closing
    // breaks land there.
    EXPECT_EQ((Items{"T*:抽取时间 ", "T:2019-03-28 15:07:53", "BR", "BR", "BR"}), paras[2].items);
    EXPECT_TRUE(paras[3].props.empty());
    EXPECT_EQ(Items{kSignature}, paras[3].items);
  }
}

TEST(BuildAssignDoc, GroupsInOrderSkippingLeaderlessOnes) {
  store::DrawGroup first;
  first.Leader = Inspector(7, "王五", "555", "A1");
  first.Inspectors = {{Inspector(8, "欧阳明月", "", "B2"), Inspector(9, "Bob", "1", "C3")}};
  first.Merchants = {
      {Entity("91X", "甲店", "", "555", "北街1号"), Entity("92Y", "A<B & \"C\"", "L", "6", "x")}};
  // Has an inspector but no leader set, so the whole group is left out and its inspector must not
  // appear anywhere.
  store::DrawGroup leaderless;
  leaderless.Inspectors = {{Inspector(10, "赵六", "1", "D")}};
  store::DrawGroup bare;  // no inspectors, no entities (lists absent)
  bare.Leader = Inspector(11, "李", "2", "E");
  store::DrawRecord his;
  his.DrawTime = kDrawTime;
  his.Groups = {{first, leaderless, bare}};

  const auto paras = Paragraphs(BuildAssignDoc(his, kDrawTime));
  // Two titles, the time line, two groups and the signature line.
  ASSERT_EQ(6u, paras.size());
  EXPECT_EQ((Items{"T*:抽取时间 ", "T:2019-03-28 15:07:53"}),
            paras[2].items);  // breaks went to the last group

  // Name fields 12 - bytes/3 wide: 王五 10, 欧阳明月 8, Bob 11, 李 11.
  const Items firstItems = {
      "T:第1组:", "BR", "T:[组长]", "BR",
      "T*:王五" + Spaces(8) + "555" + Spaces(12) + "A1" + Spaces(20) + "\n", "BR", "T:[执法人员]", "BR",
      "T*:欧阳明月" + Spaces(4) + Spaces(15) + "B2" + Spaces(20) + "\n", "BR",
      "T*:Bob" + Spaces(8) + "1" + Spaces(14) + "C3" + Spaces(20) + "\n", "BR", "BR", "T:[被抽检单位]",
      // Empty legal person: four plus three spaces between name and phone.
      "BR", "T:91X" + Spaces(16) + Spaces(4) + "甲店" + Spaces(7) + "555" + Spaces(4) + "北街1号", "BR",
      "T:92Y" + Spaces(16) + Spaces(4) + "A<B & \"C\"" + Spaces(4) + "L" + Spaces(3) + "6" + Spaces(4) + "x",
      "BR"};
  EXPECT_TRUE(paras[3].props.empty());
  EXPECT_EQ(1u, paras[3].runs);
  // The inspector lines carry the star because they end in a line feed; the entity lines end in
  // the address and need no preserve. The markup characters in the second entity's name come back
  // as typed.
  EXPECT_EQ(firstItems, paras[3].items);

  // Numbered 2 although it is third in the list. It also shows the other two column widths: the
  // phone takes 15 ("2" and 14 spaces, like "555" and 12) and the number 22 ("E" and 21 spaces,
  // like "A1" and 20). Absent lists leave their headings with nothing but breaks after them.
  const Items bareItems = {"T:第2组:",
                           "BR",
                           "T:[组长]",
                           "BR",
                           "T*:李" + Spaces(10) + "2" + Spaces(14) + "E" + Spaces(21) + "\n",
                           "BR",
                           "T:[执法人员]",
                           "BR",
                           "BR",
                           "T:[被抽检单位]",
                           "BR",
                           "BR",
                           "BR",
                           "BR"};  // the closing three breaks
  EXPECT_EQ(1u, paras[4].runs);
  EXPECT_EQ(bareItems, paras[4].items);
  EXPECT_EQ(Items{kSignature}, paras[5].items);
}

TEST_F(ResultDocFiles, GenAssignDocCreatesDocAndRecordsWhereItWrote) {
  // Makes sure that the directory found afterwards was created by the call.
  ASSERT_FALSE(std::filesystem::exists("doc"));
  store::DrawRecord his;
  his.DrawTime = kDrawTime;
  his.Groups.emplace();
  ASSERT_TRUE(GenAssignDoc(his).ok());
  EXPECT_TRUE(std::filesystem::is_directory("doc"));
  EXPECT_EQ("doc/", his.DocPath);

  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      his.DocName, m, std::regex("(\\d{4})年(\\d\\d)月(\\d\\d)日(\\d\\d)时(\\d\\d)分(\\d\\d)秒\\.docx")))
      << his.DocName;
  // DocPath ends in a separator, so the two fields joined are the path of the file; opening it
  // proves that the record names what was written.
  const auto paras = ReadParagraphs(ReadZip(his.DocPath + his.DocName)["word/document.xml"]);
  ASSERT_EQ(4u, paras.size());
  // The name is the moment of writing; the time line is the draw's.
  EXPECT_NE("2019", m[1].str());
  // DocName comes from the clock and this line from DrawTime; the fixed draw time in 2019 keeps
  // the two apart.
  EXPECT_EQ((Items{"T*:抽取时间 ", "T:2019-03-28 15:07:53", "BR", "BR", "BR"}), paras[2].items);
}

// A document written after recusals keeps the draw's time, adds a line with
// each recusal's time, and lists them after the groups.
TEST(BuildAssignDoc, RecusalsKeepTheDrawTimeAndAreListedAfterTheGroups) {
  store::DrawGroup g;
  g.Leader = Inspector(7, "王五", "555", "A1");
  store::DrawRecord his;
  his.DrawTime = kDrawTime;
  his.Groups = {{g}};
  store::Recusal person;
  // One hour after the draw, 16:07:53 in local time; the second recusal below follows 60 seconds
  // later.
  person.Time = base::DateTime{kDrawTime.unixSeconds + 3600, 0, kCst};
  person.Group = 1;
  person.Kind = "inspector";
  person.Reason = "亲属关系";
  person.MemberName = "欧阳明月";
  person.MemberNumber = "B2";
  person.ReplacementName = "Bob";
  person.ReplacementNumber = "C3";
  store::Recusal entity = person;
  entity.Time.unixSeconds += 60;
  entity.Kind = "merchant";
  entity.Reason = "曾任职";
  entity.MemberName = "甲店";
  // Without a number the name must appear without brackets, as "甲店" does in the last line checked.
  entity.MemberNumber = "";
  entity.ReplacementName = "乙店";
  entity.ReplacementNumber = "92Y";
  const auto paras = Paragraphs(BuildAssignDoc(his, person.Time, {person, entity}));
  // Three heading lines, two recusal times, one group, the title of the recusal list, its two
  // lines and the signatures.
  ASSERT_EQ(10u, paras.size());
  EXPECT_EQ((Items{"T*:抽取时间 ", "T:2019-03-28 15:07:53"}), paras[2].items);
  EXPECT_EQ(Items{"jc=center"}, paras[3].props);
  EXPECT_EQ((Items{"T*:回避时间 ", "T:2019-03-28 16:07:53"}), paras[3].items);
  EXPECT_EQ((Items{"T*:回避时间 ", "T:2019-03-28 16:08:53"}), paras[4].items);
  EXPECT_EQ("T:第1组:", paras[5].items[0]);
  EXPECT_EQ(Items{"T:回避记录"}, paras[6].items);
  EXPECT_EQ(
      Items{
          "T:第1组 执法人员 欧阳明月(B2) 回避，理由：亲属关系；替补：Bob(C3)；回避时间 2019-03-28 16:07:53"},
      paras[7].items);
  // The closing breaks follow the last recusal, not the last group, since that is now the last run
  // before the signatures.
  EXPECT_EQ(
      (Items{"T:第1组 被抽检单位 甲店 回避，理由：曾任职；替补：乙店(92Y)；回避时间 2019-03-28 16:08:53",
             "BR", "BR", "BR"}),
      paras[8].items);
  EXPECT_EQ(Items{kSignature}, paras[9].items);
}

TEST_F(ResultDocFiles, SameSecondKeepsEveryDocument) {
  Document doc;
  doc.AddParagraph().AddRun().AddText("x");
  // Any existing file blocks the name, whatever it holds; this one is not a document at all.
  std::ofstream("taken.docx") << "earlier document";
  auto second = SaveUnderFreeName(doc, "./", "taken.docx");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ("taken-2.docx", *second);
  EXPECT_EQ("earlier document", ReadFile("taken.docx"));

  // Concurrent writers of one name all get names of their own.
  constexpr int kWriters = 8;
  // Sized before the threads start, so each writes to an element of its own and the vector never
  // reallocates under them.
  std::vector<std::string> names(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      auto r = SaveUnderFreeName(doc, "./", "taken.docx");
      // A failure is stored as text in place of a name, so the lookups below miss a name and the
      // test fails with no assertion needed inside the thread.
      names[i] = r.ok() ? *r : "error: " + r.error();
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(static_cast<size_t>(kWriters), distinct.size());
  // "taken.docx" and "taken-2.docx" exist already and every writer tries the numbers in order, so
  // eight writers must end up with exactly 3 to 10, without gaps.
  for (int k = 3; k < 3 + kWriters; ++k) {
    const std::string name = "taken-" + std::to_string(k) + ".docx";
    EXPECT_EQ(1u, distinct.count(name)) << name;
    // Reading each file shows that it holds a full document and not just the empty file that
    // claimed the name.
    EXPECT_EQ(1u, ReadParagraphs(ReadZip(name)["word/document.xml"]).size()) << name;
  }

  // Two draws in quick succession through the real entry point.
  store::DrawRecord a, b;
  ASSERT_TRUE(GenAssignDoc(a).ok());
  ASSERT_TRUE(GenAssignDoc(b).ok());
  // Holds whether or not the clock moved on between the calls: either the seconds differ or the
  // second file gets a numbered name.
  EXPECT_NE(a.DocName, b.DocName);
  EXPECT_EQ(4u, ReadParagraphs(ReadZip(a.DocPath + a.DocName)["word/document.xml"]).size());
  EXPECT_EQ(4u, ReadParagraphs(ReadZip(b.DocPath + b.DocName)["word/document.xml"]).size());
}

TEST_F(ResultDocFiles, DirectoryInTheWayFallsBackAndWriteFailureIsReported) {
  // A file named "doc" cannot become the directory: the document goes to "./".
  std::ofstream("doc") << "a file where the directory should be";
  store::DrawRecord his;
  ASSERT_TRUE(GenAssignDoc(his).ok());
  EXPECT_EQ("./", his.DocPath);
  EXPECT_TRUE(his.DocName.ends_with("秒.docx")) << his.DocName;
  // The name contains Chinese characters, so the path is built by a helper and not from the plain
  // string.
  EXPECT_TRUE(std::filesystem::exists(testing_support::U8Path(his.DocPath + his.DocName)));

  // A missing directory is not a taken name, so this fails on the first candidate instead of
  // running through all of them.
  auto r = SaveUnderFreeName(Document(), "missing/", "x.docx");
  EXPECT_FALSE(r.ok());
  // Only GenAssignDoc prepares a directory; SaveUnderFreeName expects it to exist and must not
  // make one.
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

// Nothing can be written in a working directory that was removed: the record
// then names no file, in particular not one another draw wrote this second.
TEST_F(ResultDocFiles, AFailedWriteNamesNoFile) {
  const auto home = std::filesystem::current_path();
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  // Removing the directory the process stands in leaves every relative path unusable, so both
  // "doc" and the fallback "./" fail.
  std::filesystem::remove(home / "gone");
  store::DrawRecord his;
  // A name from an earlier write is set on purpose: a failure has to clear it, not merely leave it
  // alone.
  his.DocName = "earlier.docx";
  const base::Status st = GenAssignDoc(his);
  // Goes back before anything is checked, so a failing check cannot leave the process in a
  // directory that no longer exists.
  std::filesystem::current_path(home);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ("", his.DocName);
}

}  // namespace
}  // namespace docx
