/*
 * Runs the start-up preparation against real SQLite files and checks the tables, columns, seeded
 * rows and errors that come out. Preparation opens its own handle, so a test calls it first and
 * then inspects the file through a second one, reading SQL results as lists of text. One test
 * begins with no file, another with a hand-made older file that is prepared twice and compared
 * before and after. The expected lists are exact and ordered, so a new table, index, setting or
 * inspector column must be added at its right place here.
 */
#include "store/schema.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "store/internal/db.h"
#include "store/results.h"
#include "store/users.h"
#include "testing/temp_dir.h"

namespace {

// Gives the first column of each row as text, in the query's order; no rows give an empty list. A
// null reads as empty text, so queries that must show one wrap the column in ifnull. Bad SQL
// throws, which fails the test.
std::vector<std::string> Column(SQLite::Database& db, const std::string& sql) {
  std::vector<std::string> out;
  SQLite::Statement st(db, sql);
  while (st.executeStep()) out.push_back(st.getColumn(0).getString());
  return out;
}

// Joins the stored values of the ordinary tables into one text for comparing two states of a file.
// The tables behind the search indexes and SQLite's own autoincrement counters are included, so
// even a row inserted and removed again in an autoincrement table would show.
std::string Dump(SQLite::Database& db) {
  std::string out;
  // A search index is read through the tables behind it: it cannot be scanned.
  for (const auto& t : Column(db,
                              "SELECT name FROM sqlite_master WHERE type='table' AND sql NOT LIKE 'CREATE "
                              "VIRTUAL%' ORDER BY name")) {
    SQLite::Statement st(db, "SELECT * FROM \"" + t + "\"");
    while (st.executeStep()) {
      for (int i = 0; i < st.getColumnCount(); ++i) out += st.getColumn(i).getString() + "|";
      out += "\n";
    }
  }
  return out;
}

class SchemaTest : public ::testing::Test {
 protected:
  // The path is relative and so depends on the current directory. dir_ is built with the fixture,
  // before SetUp runs, and each test gets a fixture of its own.
  void SetUp() override { store::SetDatabasePath("core.dll"); }
  testing_support::TempWorkDir dir_;
};

TEST_F(SchemaTest, FreshFile) {
  ASSERT_TRUE(store::PrepareDatabase().ok());
  // The handle is moved out of the temporary result, which is gone at the end of this statement.
  auto db = std::move(*store::OpenDb());
  // Ordered by rowid, the list follows creation. sqlite_sequence comes second because SQLite makes
  // it with the first autoincrement table, and the two join tables precede inspact_groups because
  // its migration creates them first. Each search index is one virtual table followed by its three
  // backing tables.
  EXPECT_EQ(Column(*db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
            (std::vector<std::string>{"configs",
                                      "sqlite_sequence",
                                      "inspactors",
                                      "merchants",
                                      "users",
                                      "inspact_his",
                                      "Group_Inspactor",
                                      "Group_Merchant",
                                      "inspact_groups",
                                      "draw_records",
                                      "draw_chain_head",
                                      "draw_pools",
                                      "merchants_search_name",
                                      "merchants_search_name_data",
                                      "merchants_search_name_idx",
                                      "merchants_search_name_config",
                                      "merchants_search_number",
                                      "merchants_search_number_data",
                                      "merchants_search_number_idx",
                                      "merchants_search_number_config",
                                      "merchants_search_legal_person",
                                      "merchants_search_legal_person_data",
                                      "merchants_search_legal_person_idx",
                                      "merchants_search_legal_person_config",
                                      "merchants_search_phone",
                                      "merchants_search_phone_data",
                                      "merchants_search_phone_idx",
                                      "merchants_search_phone_config",
                                      "inspactors_search_name",
                                      "inspactors_search_name_data",
                                      "inspactors_search_name_idx",
                                      "inspactors_search_name_config",
                                      "inspactors_search_phone",
                                      "inspactors_search_phone_data",
                                      "inspactors_search_phone_idx",
                                      "inspactors_search_phone_config",
                                      "draw_tasks",
                                      "result_kinds",
                                      "entity_results",
                                      "result_log",
                                      "work_calendar"}));
  // Indexes that SQLite makes itself for a primary key or UNIQUE column have no sql text, so the
  // condition leaves them out.
  EXPECT_EQ(
      Column(*db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid"),
      (std::vector<std::string>{
          "idx_configs_deleted_at", "idx_inspactors_deleted_at", "idx_merchants_deleted_at",
          "idx_users_deleted_at", "idx_inspact_his_deleted_at", "idx_inspact_groups_deleted_at",
          "idx_inspactors_ident", "idx_merchants_ident", "idx_draw_records_his_id",
          "idx_inspact_his_inspact_time", "idx_draw_records_hash", "idx_merchants_drawable",
          "idx_merchants_drawable_class", "idx_inspactors_paused", "idx_entity_results_kind_id",
          "idx_result_log_entity"}));
  // Types are lowered so that only their wording counts, not their case. ident stands last because
  // it is added after the record's own columns.
  EXPECT_EQ(Column(*db, "SELECT name || ' ' || lower(type) FROM pragma_table_info('inspactors')"),
            (std::vector<std::string>{"id integer",
                                      "created_at datetime",
                                      "updated_at datetime",
                                      "deleted_at datetime",
                                      "seq varchar(255)",
                                      "number varchar(255)",
                                      "dept varchar(255)",
                                      "name varchar(255)",
                                      "gender varchar(255)",
                                      "staff_type varchar(255)",
                                      "rank varchar(255)",
                                      "phone varchar(255)",
                                      "catagory varchar(255)",
                                      "catagory1 varchar(255)",
                                      "enforcement_type varchar(255)",
                                      "validity varchar(255)",
                                      "is_leader bool",
                                      "assign_count integer",
                                      "paused bool",
                                      "ident text"}));
  // pk is the column's place in the primary key, counted from 1, or 0 outside it. Here 1 and 2
  // show a joint key, so a group cannot hold the same entity twice.
  EXPECT_EQ(
      Column(*db, "SELECT name || ' ' || lower(type) || ' ' || pk FROM pragma_table_info('Group_Merchant')"),
      (std::vector<std::string>{"inspact_group_id integer 1", "merchant_id integer 2"}));
  EXPECT_EQ(Column(*db, "SELECT name || '=' || value || ' ' || val_type FROM configs ORDER BY id"),
            (std::vector<std::string>{
                "GROUP_COUNT=3 int", "INSPACTOR_COUNT=3 int", "MAERCHENT_COUNT=4 int", "RULE_VALIDITY=0 int",
                "RULE_REST_DAYS=0 int", "SCOPE_AREAS= list", "SCOPE_DEPTS= list", "SCOPE_CATAGORIES= list",
                "ORG_NAME= text", "RULE_YEAR_LIMIT=0 int", "DRAW_MODE=count text", "RATIO_A=3 percent",
                "RATIO_B=3 percent", "RATIO_C=3 percent", "RATIO_D=3 percent", "RATIO_NONE=3 percent"}));
  EXPECT_EQ(Column(*db, "SELECT name FROM result_kinds WHERE NOT retired ORDER BY id"),
            store::StandardResultKinds());
  // The salted digest: scheme, rounds, 16 bytes of salt, 32 of key.
  const auto users = Column(*db, "SELECT name || ' ' || nick_name || ' ' || pwd FROM users");
  // Stops the test here unless there is exactly one account, since the next lines read users[0].
  ASSERT_EQ(users.size(), 1u);
  // rfind with position 0 yields 0 only when the text starts with the prefix.
  EXPECT_EQ(users[0].rfind("admin 管理员 pbkdf2-sha256$100000$", 0), 0u) << users[0];
  // Salt and key are written in hex, two characters a byte: 16 bytes make 32, one separator, and
  // 32 bytes make 64, so 97 characters follow the prefix.
  EXPECT_EQ(users[0].size(), std::string("admin 管理员 pbkdf2-sha256$100000$").size() + 32 + 1 + 64)
      << users[0];
  EXPECT_TRUE(*store::CheckPwd("admin", "840517"));
}

TEST_F(SchemaTest, MissingColumnIsAddedAndASecondStartChangesNothing) {
  {
    // The inner block closes this handle before preparation opens the file.
    SQLite::Database db("core.dll", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Has 18 columns: assign_count, paused and ident are missing, and extra is one the program
    // does not know.
    db.exec(
        "CREATE TABLE inspactors (id integer primary key autoincrement, created_at datetime, updated_at "
        "datetime,"
        " deleted_at datetime, seq varchar(255), number varchar(255), dept varchar(255), name varchar(255),"
        " gender varchar(255), staff_type varchar(255), rank varchar(255), phone varchar(255),"
        " catagory varchar(255), catagory1 varchar(255), enforcement_type varchar(255),"
        " validity varchar(255), is_leader bool, extra text)");
    db.exec("INSERT INTO inspactors (name, is_leader, extra) VALUES ('王五', 1, 'kept')");
    // The entity register as a file of the release before the credit-risk class.
    db.exec(
        "CREATE TABLE merchants (id integer primary key autoincrement, created_at datetime, updated_at "
        "datetime, deleted_at datetime, seq varchar(255), area varchar(255), number varchar(255), name "
        "varchar(255), legal_person varchar(255), address varchar(255), phone varchar(255), assign_count "
        "integer)");
    db.exec("INSERT INTO merchants (name, number, assign_count) VALUES ('甲店', '91A', 2)");
  }
  ASSERT_TRUE(store::PrepareDatabase().ok());
  auto db = std::move(*store::OpenDb());
  auto cols = Column(*db, "SELECT name FROM pragma_table_info('inspactors')");
  // 18 old columns plus 3 added make 21. The old ones keep their places, so extra stays at index
  // 17 and the new ones follow it.
  ASSERT_EQ(cols.size(), 21u);
  EXPECT_EQ(cols[17], "extra");
  EXPECT_EQ(cols[18], "assign_count");
  EXPECT_EQ(cols[19], "paused");
  EXPECT_EQ(cols[20], "ident");
  // Rows from before the column existed hold null in it. Without ifnull the whole joined text
  // would be null and read as empty.
  EXPECT_EQ(Column(*db, "SELECT name || extra || ifnull(assign_count, 'null') FROM inspactors"),
            (std::vector<std::string>{"王五keptnull"}));
  const auto merchantCols = Column(*db, "SELECT name FROM pragma_table_info('merchants')");
  // Second from the end, because ident is added after it.
  EXPECT_EQ(merchantCols[merchantCols.size() - 2], "risk_class");
  // The rows of the older file gain their identity.
  EXPECT_EQ(Column(*db, "SELECT name || assign_count || ifnull(risk_class, 'null') || ident FROM merchants"),
            (std::vector<std::string>{"甲店2nullC:91A"}));
  // This row has no number, so its identity is built from the name, unlike the entity's C:91A
  // above.
  EXPECT_EQ(Column(*db, "SELECT ident FROM inspactors"), (std::vector<std::string>{"N:王五|"}));

  // Taken after the first start, so it already holds the seeds and the salted digest; hashing the
  // password again would draw a new salt and change the text.
  const std::string before = Dump(*db);
  db.reset();
  ASSERT_TRUE(store::PrepareDatabase().ok());
  db = std::move(*store::OpenDb());
  EXPECT_EQ(Dump(*db), before);
}

TEST_F(SchemaTest, InitialPasswordComesFromTheInstallation) {
  platform::SetEnv(store::kInitialPasswordEnv, "135790");
  auto st = store::PrepareDatabase();
  // The variable belongs to the whole process. It is removed before the assertion, which would
  // leave the function on failure and pass it on to later tests.
  platform::UnsetEnv(store::kInitialPasswordEnv);
  ASSERT_TRUE(st.ok());
  EXPECT_TRUE(*store::CheckPwd("admin", "135790"));
  // The installation's password replaces the built-in one instead of working beside it.
  EXPECT_FALSE(*store::CheckPwd("admin", "840517"));
}

TEST_F(SchemaTest, UnopenableFileIsAnError) {
  // SQLite can create a missing file but not a missing directory, so opening fails.
  store::SetDatabasePath("no/such/dir/core.dll");
  auto st = store::PrepareDatabase();
  // Put back before the assertion can end the test.
  store::SetDatabasePath("core.dll");
  ASSERT_FALSE(st.ok());
  // Only the start of the message is compared; the whole text is printed on a mismatch.
  EXPECT_EQ(st.error().rfind("failed to connect database", 0), 0u) << st.error();
}

}  // namespace
