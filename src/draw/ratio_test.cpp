// The draw by ratio per credit-risk class (construction 2) and the yearly
// limit: the counts per class at their edges, the sharing over the groups,
// the worked example of docs/draw-proof.md, draws through the routes with
// their re-check, recusal and the tool, and the yearly limit at its edge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

#include "draw/draw.h"
#include "draw/proof.h"
#include "draw/test_registers.h"
#include "platform/process.h"
#include "store/settings.h"
#include "testing/route_fixture.h"

namespace {

using draw_testing::Exec;
using draw_testing::Scalar;
using draw_testing::SetCounts;
using draw_testing::Text;
using Json = nlohmann::ordered_json;

TEST(RatioDraw, RatiosAsTyped) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"3", 30},
      {"0", 0},
      {"100", 1000},
      {"2.5", 25},
      {"0.1", 1},
      {"100.0", 1000},
      {"05", 50},
      {"100.1", std::nullopt},
      {"101", std::nullopt},
      {"3.25", std::nullopt},  // two decimals
      {"-1", std::nullopt},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"3%", std::nullopt},
      {"abc", std::nullopt},
      {"1000", std::nullopt},
      {"３", std::nullopt},
  };
  for (auto [text, want] : cases) EXPECT_EQ(draw::ParseRatio(text), want) << text;
  for (int64_t tenths : {0, 1, 25, 30, 999, 1000}) {
    EXPECT_EQ(draw::ParseRatio(draw::RatioText(tenths)), tenths) << tenths;
  }
  EXPECT_EQ(draw::RatioText(30), "3");
  EXPECT_EQ(draw::RatioText(25), "2.5");
}

// ceil(pool x ratio) for a ratio above 0, never more than the pool.
TEST(RatioDraw, ClassCountsAtTheirEdges) {
  const struct {
    int64_t pool, tenths, want;
  } cases[] = {
      {100, 0, 0},           // 0 %: none
      {0, 30, 0},            // an empty pool
      {0, 1000, 0},          // ... also at 100 %
      {37, 1000, 37},        // 100 %: the whole pool
      {1, 10, 1},            // 1 % of one entity is 0.01 of one: one is drawn
      {100, 30, 3},          // exactly 3
      {101, 30, 4},          // 3.03 -> 4
      {99, 30, 3},           // 2.97 -> 3
      {1000000, 30, 30000},  // the office's register
      {7, 999, 7},           // 99.9 % of 7 is 6.993 -> 7
      {1000, 1, 1},          // 0.1 %
      {1001, 1, 2},          // 1.001 -> 2
  };
  for (const auto& c : cases) {
    EXPECT_EQ(draw::ClassDraw(c.pool, c.tenths), c.want) << c.pool << " at " << c.tenths;
  }
}

// Every entity drawn goes to one group; the groups' sizes never differ by
// more than one, the first groups taking the extra ones; each class gives
// as many as asked, no entity twice.
TEST(RatioDraw, SharingOverTheGroupsKeepsTheirSizesWithinOne) {
  const struct {
    int64_t groups;
    draw::ClassCounts draws;
  } cases[] = {
      {1, {3, 0, 0, 0, 0}},    // one group takes all
      {3, {1, 1, 1, 0, 0}},    // as many entities as groups
      {4, {5, 0, 2, 0, 3}},    // 10 over 4: 3, 3, 2, 2
      {7, {0, 0, 0, 0, 20}},   // unclassed only
      {100, {0, 0, 0, 0, 0}},  // none at all: empty groups
      {5, {13, 9, 4, 1, 0}},   // 27 over 5
      {100, {30, 30, 30, 30, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    std::vector<uint64_t> leaders(c.groups), workers(2 * c.groups);
    std::iota(leaders.begin(), leaders.end(), 1);
    std::iota(workers.begin(), workers.end(), 1000);
    std::array<std::vector<uint64_t>, 5> ids;
    std::vector<draw::Pool> pools;
    pools.reserve(5);
    std::array<draw::Pool*, 5> classes{};
    std::map<uint64_t, size_t> classOf;
    for (size_t k = 0; k < 5; ++k) {
      for (int64_t i = 0; i < c.draws[k] + 3; ++i) {
        ids[k].push_back(100000 * (k + 1) + i);
        classOf[ids[k].back()] = k;
      }
      classes[k] = &pools.emplace_back(ids[k]);
    }
    draw::Seed seed{static_cast<unsigned char>(c.groups)};
    draw::DrawStream stream(seed);
    draw::Pool l(leaders), w(workers);
    const auto groups = draw::ConstructByRatio(c.groups, 2, c.draws, stream, l, w, classes);
    ASSERT_EQ(groups.size(), static_cast<size_t>(c.groups));
    const int64_t total = std::accumulate(c.draws.begin(), c.draws.end(), int64_t{0});
    std::set<uint64_t> seen;
    draw::ClassCounts perClass{};
    for (size_t g = 0; g < groups.size(); ++g) {
      const int64_t want = total / c.groups + (static_cast<int64_t>(g) < total % c.groups ? 1 : 0);
      EXPECT_EQ(static_cast<int64_t>(groups[g].merchants.size()), want) << "group " << g;
      EXPECT_EQ(groups[g].inspectors.size(), 2u);
      for (uint64_t id : groups[g].merchants) {
        EXPECT_TRUE(seen.insert(id).second) << id;
        ++perClass[classOf.at(id)];
      }
    }
    EXPECT_EQ(perClass, c.draws);
  }
}

std::string HexBytes(const std::string& s) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

// docs/draw-proof.md, section 10, number for number.
TEST(DrawProof, WorkedExampleByRatio) {
  draw::Seed seed{};
  std::iota(seed.begin(), seed.end(), 0);
  std::vector<uint64_t> leaders{2, 7, 11}, workers{3, 4, 5, 9, 10};
  std::array<std::vector<uint64_t>, 5> ids = {
      std::vector<uint64_t>{100, 101, 105}, {}, {230, 231}, {500}, {600, 601, 602, 603}};
  const char* ratios[5] = {"50", "3", "100", "30", "10"};
  draw::ClassCounts draws{};
  for (size_t c = 0; c < 5; ++c) {
    draws[c] = draw::ClassDraw(static_cast<int64_t>(ids[c].size()), *draw::ParseRatio(ratios[c]));
  }
  EXPECT_EQ(draws, (draw::ClassCounts{2, 0, 2, 1, 1}));
  EXPECT_EQ(HexBytes(draw::VarintIds(ids[0])), "640104");
  EXPECT_EQ(draw::HexDigest(draw::VarintIds(ids[0])),
            "1060c1a54e8a3678920779692701bbb8e5f86bf21ea953144278fba11266f90e");
  EXPECT_EQ(draw::HexDigest(draw::VarintIds(ids[1])),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  std::vector<draw::Pool> pools;
  pools.reserve(5);
  std::array<draw::Pool*, 5> classes{};
  for (size_t c = 0; c < 5; ++c) classes[c] = &pools.emplace_back(ids[c]);
  draw::DrawStream stream(seed);
  draw::Pool l(leaders), w(workers);
  const auto groups = draw::ConstructByRatio(2, 1, draws, stream, l, w, classes);
  const std::vector<draw::GroupPicks> want{{2, {4}, {105, 231, 500}}, {7, {9}, {101, 230, 602}}};
  EXPECT_EQ(groups, want);
}

class RatioRouteTest : public testing_support::RouteTest {
 protected:
  void SetUp() override {
    RouteTest::SetUp();
    draw_testing::AddInspectors({4, true});
    draw_testing::AddInspectors({10, false});
  }
  // `count` entities of class `cls` ("" unclassed); returns their ids.
  std::vector<uint64_t> Entities(int count, const std::string& cls) {
    auto ids = draw_testing::AddMerchants({count});
    for (uint64_t id : ids) {
      Exec("UPDATE merchants SET risk_class = '" + cls + "', name = 'E" + std::to_string(id) +
           "', number = 'N" + std::to_string(id) + "' WHERE id = " + std::to_string(id));
    }
    return ids;
  }
  void ByRatio(const std::vector<std::string>& ratios) {
    ASSERT_TRUE(store::SaveCfg(store::kDrawMode, "ratio").ok());
    for (size_t i = 0; i < ratios.size(); ++i)
      ASSERT_TRUE(store::SaveCfg(store::kRatioKeys[i], ratios[i]).ok());
  }
  Json Verify(uint64_t id) { return Call("/verifyHis", {{"id", std::to_string(id)}})["data"]; }
  // The class of each entity id.
  std::map<uint64_t, std::string> Classes() {
    std::map<uint64_t, std::string> out;
    auto db = store::OpenDb();
    SQLite::Statement q(**db, "SELECT id, coalesce(risk_class, '') FROM merchants");
    while (q.executeStep()) out[q.getColumn(0).getInt64()] = q.getColumn(1).getString();
    return out;
  }
  // Runs the tool on the draw's proof file; its exit status, its output in `out`.
  int Tool(uint64_t id, std::string& out, const std::function<void(Json&)>& change = {}) {
    auto r = Get("/proofHis", {{"id", std::to_string(id)}});
    EXPECT_TRUE(r);
    Json file = Json::parse(r->body);
    if (change) change(file);
    std::ofstream("proof.json", std::ios::binary) << file.dump();
    const std::string tool = std::string(LOTVANE_SOURCE_DIR) + "/tools/verify_draw.py";
    auto status =
        platform::RunProgram("/bin/sh", {"-c", "/usr/bin/python3 '" + tool + "' proof.json > tool.txt 2>&1"});
    EXPECT_TRUE(status.ok());
    std::ifstream in("tool.txt", std::ios::binary);
    out.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return status.ok() ? *status : -1;
  }
};

// Two classes and an unclassed one: the summary before the draw gives each
// class's pool, ratio and count; the draw takes those counts, shares them
// over the groups and re-checks, in the program and by the tool, also after
// an entity's recusal, whose replacement comes from the entity's class.
TEST_F(RatioRouteTest, ADrawByRatioTakesEachClassShareAndReChecks) {
  Entities(40, "A");
  Entities(7, "C");
  Entities(5, "");
  SetCounts("3", "1", "4");
  ByRatio({"10", "3", "30", "100", "0"});
  const Json pools = Call("/pools")["data"];
  EXPECT_EQ(pools["Classes"], Json::parse(R"([{"Class":"A","Pool":40,"Ratio":"10","Draw":4},
      {"Class":"B","Pool":0,"Ratio":"3","Draw":0},{"Class":"C","Pool":7,"Ratio":"30","Draw":3},
      {"Class":"D","Pool":0,"Ratio":"100","Draw":0},{"Class":"","Pool":5,"Ratio":"0","Draw":0}])"));
  EXPECT_EQ(pools["Merchants"], 52);
  EXPECT_EQ(pools["YearFull"], 0);

  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const uint64_t id = drawn["data"]["ID"].get<uint64_t>();
  const auto cls = Classes();
  std::map<std::string, int> perClass;
  std::vector<size_t> sizes;
  for (const auto& g : drawn["data"]["Groups"]) {
    sizes.push_back(g["Merchants"].size());
    for (const auto& m : g["Merchants"]) ++perClass[cls.at(m["ID"].get<uint64_t>())];
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 2, 2}));
  EXPECT_EQ(perClass, (std::map<std::string, int>{{"A", 4}, {"C", 3}}));
  const Json body = Json::parse(Text("SELECT body FROM draw_records WHERE kind = 'draw'"));
  EXPECT_EQ(body["construction"], 2);
  EXPECT_EQ(body["mode"], "ratio");
  EXPECT_EQ(body["counts"], Json::parse(R"({"G":3,"K":1})"));
  EXPECT_EQ(body["classes"][2], Json::parse(R"({"class":"C","draw":3,"pool":7,"ratio":"30"})"));
  EXPECT_EQ(Verify(id)["Consistent"], true) << last_body_;
  // The history tells the mode and the ratios, for the printout.
  const Json terms = Call("/showHis", {{"id", std::to_string(id)}})["data"]["Terms"];
  EXPECT_EQ(terms["Mode"], "ratio");
  EXPECT_EQ(terms["Classes"][0], Json::parse(R"({"Class":"A","Ratio":"10","Pool":40,"Draw":4})"));
  EXPECT_EQ(drawn["data"]["GpMerchantCount"], 3);  // the largest group

  // An entity of class C recused: its replacement is one of the other four C.
  const uint64_t recused = [&] {
    for (const auto& g : drawn["data"]["Groups"])
      for (const auto& m : g["Merchants"])
        if (cls.at(m["ID"].get<uint64_t>()) == "C") return m["ID"].get<uint64_t>();
    return uint64_t{0};
  }();
  auto r = Call("/recuse", {{"id", std::to_string(id)},
                            {"memberId", std::to_string(recused)},
                            {"kind", "merchant"},
                            {"reason", "回避"}});
  ASSERT_TRUE(r["success"].get<bool>()) << last_body_;
  const Json recusal = Json::parse(Text("SELECT body FROM draw_records WHERE kind = 'recusal'"));
  EXPECT_EQ(recusal["pool"], "merchants_C");
  EXPECT_EQ(cls.at(recusal["replacement"].get<uint64_t>()), "C");
  EXPECT_EQ(Verify(id)["Consistent"], true) << last_body_;
}

// The tool re-checks a draw by ratio with a recusal, and finds a changed
// group and a record without its classes. (The Windows run leaves it to the
// Linux part: python3 started through Wine hands back no exit status.)
TEST_F(RatioRouteTest, TheToolChecksADrawByRatio) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 on this system";
  Entities(40, "A");
  Entities(7, "C");
  SetCounts("3", "1", "4");
  ByRatio({"10", "3", "30", "100", "0"});
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const uint64_t id = drawn["data"]["ID"].get<uint64_t>();
  const auto cls = Classes();
  const uint64_t recused = [&] {
    for (const auto& g : drawn["data"]["Groups"])
      for (const auto& m : g["Merchants"])
        if (cls.at(m["ID"].get<uint64_t>()) == "C") return m["ID"].get<uint64_t>();
    return uint64_t{0};
  }();
  ASSERT_TRUE(Call("/recuse", {{"id", std::to_string(id)},
                               {"memberId", std::to_string(recused)},
                               {"kind", "merchant"},
                               {"reason", "回避"}})["success"]
                  .get<bool>())
      << last_body_;

  std::string out;
  EXPECT_EQ(Tool(id, out), 0) << out;
  EXPECT_NE(out.find("consistent: draw"), std::string::npos) << out;
  EXPECT_EQ(Tool(id, out, [](Json& f) { f["groups"][1]["merchants"][0] = 999999; }), 1) << out;
  EXPECT_NE(out.find("INCONSISTENT: group 2: stored merchants"), std::string::npos) << out;
  // The draw's record without its classes: the tool refuses to read it.
  auto dropClasses = [](Json& f) {
    auto b = nlohmann::json::parse(f["records"][0]["body"].get<std::string>());
    b.erase("classes");
    f["records"][0]["body"] = b.dump();
  };
  EXPECT_EQ(Tool(id, out, dropClasses), 2) << out;
  EXPECT_NE(out.find("MALFORMED: no classes"), std::string::npos) << out;
}

// A version-2 record or its pools changed afterwards: the re-check names it.
TEST_F(RatioRouteTest, ATamperedRecordByRatioIsFound) {
  Entities(40, "A");
  Entities(7, "C");
  SetCounts("2", "1", "4");
  ByRatio({"10", "3", "30", "3", "3"});
  // The body edited and hashed again, the chain head with it: only the
  // ratios can tell.
  auto rewrite = [](const std::string& from, const std::string& to) {
    std::string body = Text("SELECT body FROM draw_records WHERE kind = 'draw'");
    body.replace(body.find(from), from.size(), to);
    Exec("UPDATE draw_records SET body = '" + body + "', hash = '" + draw::HexDigest(body) + "'");
    Exec("UPDATE draw_chain_head SET hash = (SELECT hash FROM draw_records)");
  };
  const struct {
    const char* name;
    std::function<void()> tamper;
    const char* difference;
  } cases[] = {
      {"a ratio raised", [&] { rewrite(R"("ratio":"30")", R"("ratio":"50")"); },
       "C类市场主体池的抽取数与记下的比例不符"},
      {"a class's pool replaced",
       [] { Exec("UPDATE draw_pools SET ids = x'789c030000000001' WHERE kind = 'merchants_A'"); },
       "A类市场主体池与其指纹不符"},
      {"a class's pool deleted", [] { Exec("DELETE FROM draw_pools WHERE kind = 'merchants_C'"); },
       "C类市场主体池已被删除"},
      {"a stored entity swapped",
       [] {
         Exec(
             "UPDATE \"Group_Merchant\" SET merchant_id = 999999 WHERE rowid = (SELECT min(rowid) FROM "
             "\"Group_Merchant\")");
       },
       "被抽检单位不一致"},
      // A record with no group must be refused, never replayed into none.
      {"no groups left in the counts", [&] { rewrite(R"("G":2)", R"("G":0)"); }, "抽取凭证无法读取"},
      {"the draw counts of a class lowered with its ratio",
       [&] { rewrite(R"("draw":3,"pool":7,"ratio":"30")", R"("draw":1,"pool":7,"ratio":"10")"); },
       "与抽取凭证不一致"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto drawn = Call("/assign");
    ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
    const uint64_t id = drawn["data"]["ID"].get<uint64_t>();
    c.tamper();
    const Json v = Verify(id);
    EXPECT_EQ(v["Consistent"], false);
    EXPECT_NE(v["Difference"].get<std::string>().find(c.difference), std::string::npos) << v["Difference"];
    for (const char* table : {"draw_records", "draw_pools", "inspact_his", "inspact_groups",
                              "draw_chain_head", "\"Group_Merchant\"", "\"Group_Inspactor\""}) {
      Exec(std::string("DELETE FROM ") + table);
    }
    Exec("DELETE FROM sqlite_sequence WHERE name = 'draw_records'");
  }
}

// Draws by ratio that cannot be made say why and store nothing; the ratios
// are saved only as percentages.
TEST_F(RatioRouteTest, RefusalsAndSavedRatios) {
  Entities(3, "A");
  SetCounts("4", "1", "1");
  const struct {
    std::vector<std::string> ratios;
    std::string msg;
  } cases[] = {
      {{"0", "3", "3", "3", "3"}, "抽取失败:按比例抽取的市场主体为0户，无法抽取"},
      {{"100", "3", "3", "3", "3"}, "抽取失败:按比例抽取的市场主体3户，少于分组数量4组，无法抽取"},
      {{"100", "abc", "3", "3", "3"}, "抽取失败:B类抽取比例必须是0到100之间的数（最多一位小数）"},
      {{"3", "3", "3", "3", "101"}, "抽取失败:未分类抽取比例必须是0到100之间的数（最多一位小数）"},
  };
  for (const auto& c : cases) {
    ByRatio(c.ratios);
    EXPECT_EQ(Call("/assign")["msg"], c.msg);
  }
  EXPECT_EQ(draw_testing::StoredDrawRows(), 0);

  const testing_support::Params base = {
      {"GROUP_COUNT", "2"}, {"INSPACTOR_COUNT", "1"}, {"MAERCHENT_COUNT", "1"}};
  auto with = [&](testing_support::Params extra) {
    extra.insert(base.begin(), base.end());
    return Call("/saveCfg", extra)["msg"].get<std::string>();
  };
  EXPECT_EQ(
      with({{"DRAW_MODE", "ratio"}, {"RATIO_A", " 2.5 "}, {"RATIO_D", "100.0"}, {"RULE_YEAR_LIMIT", "2"}}),
      "保存成功");
  auto cfg = *store::GetCfg();
  EXPECT_EQ(cfg["DRAW_MODE"], "ratio");
  EXPECT_EQ(cfg["RATIO_A"], "2.5");
  EXPECT_EQ(cfg["RATIO_D"], "100");
  EXPECT_EQ(cfg["RULE_YEAR_LIMIT"], "2");
  EXPECT_EQ(with({{"RATIO_C", "3.25"}}), "保存配置失败：C类抽取比例必须是0到100之间的数（最多一位小数）");
  EXPECT_EQ(with({{"RATIO_NONE", "-1"}}), "保存配置失败：未分类抽取比例必须是0到100之间的数（最多一位小数）");
  EXPECT_EQ(with({{"DRAW_MODE", "ratios"}}), "保存配置失败，输入数据无效");
  // The rules' ranges: beyond them a value would switch its rule off (the
  // date arithmetic of a rest of 2^63 days overflowed).
  struct Range {
    const char* key;
    const char* value;
    const char* msg;
  } ranges[] = {
      {"RULE_YEAR_LIMIT", "-1", "保存配置失败：每户每年最多抽取次数应为0到366之间的整数"},
      {"RULE_YEAR_LIMIT", "367", "保存配置失败：每户每年最多抽取次数应为0到366之间的整数"},
      {"RULE_YEAR_LIMIT", "366", "保存成功"},
      {"RULE_REST_DAYS", "9223372036854775807", "保存配置失败：间隔天数应为0到3650之间的整数"},
      {"RULE_REST_DAYS", "800000000000", "保存配置失败：间隔天数应为0到3650之间的整数"},
      {"RULE_REST_DAYS", "3651", "保存配置失败：间隔天数应为0到3650之间的整数"},
      {"RULE_REST_DAYS", "3650", "保存成功"},
      {"RULE_REST_DAYS", "9223372036854775808", "保存配置失败，输入数据无效"},
      {"RULE_VALIDITY", "2", "保存配置失败，输入数据无效"},
  };
  for (const Range& r : ranges) EXPECT_EQ(with({{r.key, r.value}}), r.msg) << r.key << "=" << r.value;
  EXPECT_EQ(store::GetCfg()->at("RULE_REST_DAYS"), "3650");
  // A refused value leaves every setting as it was.
  EXPECT_EQ(with({{"RATIO_C", "7"}, {"RATIO_B", "x"}}).rfind("保存配置失败", 0), 0u);
  EXPECT_EQ(store::GetCfg()->at("RATIO_C"), cfg["RATIO_C"]);
}

class YearLimitTest : public RatioRouteTest {
 protected:
  // A stored draw at the local time `when` (an SQLite time expression)
  // whose one group holds `entities`.
  void PastDraw(const std::string& when, const std::vector<uint64_t>& entities) {
    ++his_;
    const std::string id = std::to_string(his_);
    Exec("INSERT INTO inspact_his (id, created_at, updated_at, inspact_time, status) VALUES (" + id +
         ", datetime('now'), datetime('now'), " + when + " || '+00:00', 1)");
    Exec("INSERT INTO inspact_groups (id, his_id, leader_id) VALUES (" + id + ", " + id + ", 1)");
    for (uint64_t e : entities)
      Exec("INSERT INTO \"Group_Merchant\" VALUES (" + id + ", " + std::to_string(e) + ")");
  }
  int his_ = 0;
};

// With a limit of 2: drawn twice this year is out, once is in, a draw of the
// last second of last year does not count, one of the first second of this
// year does; a draw deleted from the history does not count.
TEST_F(YearLimitTest, TheLimitAtItsEdge) {
  if (Scalar("SELECT strftime('%m-%d', 'now', 'localtime') = '01-01'"))
    GTEST_SKIP() << "the year's first day";
  const auto e = Entities(6, "B");
  const std::string yearStart = "strftime('%Y-01-01 00:00:00', 'now', 'localtime')";
  const std::string lastYearEnd = "datetime(strftime('%Y-01-01', 'now', 'localtime'), '-1 second')";
  const std::string today = "datetime('now', 'localtime', 'start of day')";
  PastDraw(today, {e[0], e[1], e[2]});
  PastDraw(yearStart, {e[0], e[3]});    // e[0] twice this year: full
  PastDraw(lastYearEnd, {e[2], e[3]});  // e[2] once this year (N-1); e[3] once this year, once last year
  PastDraw(today, {e[4]});
  PastDraw(today, {e[4]});
  Exec("UPDATE inspact_his SET deleted_at = datetime('now') WHERE id = 5");  // e[4]: once that counts
  PastDraw(yearStart, {e[1]});                                               // e[1] twice this year: full
  ASSERT_TRUE(store::SaveCfg(store::kRuleYearLimit, "2").ok());

  const Json p = Call("/pools")["data"];
  EXPECT_EQ(p["YearFull"], 2);
  EXPECT_EQ(p["Merchants"], 4);
  EXPECT_NE(p["Summary"].get<std::string>().find("，本年已抽满 2"), std::string::npos) << p["Summary"];
  SetCounts("1", "0", "5");
  EXPECT_EQ(Call("/assign")["msg"], "抽取失败:被抽检单位数量不足，无法抽取（排除：本年已抽满 2）");
  SetCounts("1", "0", "4");
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  std::set<uint64_t> got;
  for (const auto& m : drawn["data"]["Groups"][0]["Merchants"]) got.insert(m["ID"].get<uint64_t>());
  EXPECT_EQ(got, (std::set<uint64_t>{e[2], e[3], e[4], e[5]}));
  const Json body = Json::parse(Text("SELECT body FROM draw_records WHERE kind = 'draw'"));
  EXPECT_EQ(body["construction"], 1);
  EXPECT_EQ(body["rules"]["yearLimit"], 2);
  EXPECT_EQ(Verify(drawn["data"]["ID"].get<uint64_t>())["Consistent"], true);
}

// The groups count as they stand after recusals: a recused entity is no
// longer drawn by that draw, its replacement is.
TEST_F(YearLimitTest, ARecusedEntityIsNotCounted) {
  const auto e = Entities(2, "");
  ASSERT_TRUE(store::SaveCfg(store::kRuleYearLimit, "1").ok());
  SetCounts("1", "0", "1");
  auto drawn = Call("/assign");
  ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
  const uint64_t first = drawn["data"]["Groups"][0]["Merchants"][0]["ID"].get<uint64_t>();
  const uint64_t other = first == e[0] ? e[1] : e[0];
  Json p = Call("/pools")["data"];
  EXPECT_EQ(p["YearFull"], 1);
  ASSERT_TRUE(Call("/recuse", {{"id", drawn["data"]["ID"].dump()},
                               {"memberId", std::to_string(first)},
                               {"kind", "merchant"},
                               {"reason", "回避"}})["success"]
                  .get<bool>())
      << last_body_;
  // Now the replacement is the one drawn this year; the recused one is back.
  p = Call("/pools")["data"];
  EXPECT_EQ(p["YearFull"], 1);
  EXPECT_EQ(p["Merchants"], 1);
  auto again = Call("/assign");
  ASSERT_TRUE(again["success"].get<bool>()) << last_body_;
  EXPECT_EQ(again["data"]["Groups"][0]["Merchants"][0]["ID"].get<uint64_t>(), first);
  EXPECT_NE(again["data"]["Groups"][0]["Merchants"][0]["ID"].get<uint64_t>(), other);
}

}  // namespace
