/*
 * Tests taking, listing and restoring backups through the HTTP routes, with direct calls into the
 * exporting functions where a test sets its own limits or runs beside an import. Many packages
 * start from a real backup: EntryOf pulls out its database, and PackageWith, ZipOf or StatingSize
 * then make a package that differs in one chosen way. Snapshot, Schema and DrawData reduce the
 * stored state to values that can be compared around a restore. The helpers write to fixed file
 * names in the working directory, so they must not run at the same time.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <tuple>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "draw/test_registers.h"
#include "export/backup_package.h"
#include "store/internal/ident_column.h"
#include "store/backup.h"
#include "store/internal/db.h"
#include "store/users.h"
#include "testing/file_bytes.h"
#include "testing/u8path.h"
#include "testing/route_fixture.h"
#include "xlsx/test_workbooks.h"

namespace api {
namespace {

using testing_support::ReadAll;
using testing_support::U8Path;
using testing_support::WriteAll;

// Soft-deleted rows are left out, so this counts what the program treats as present; the table
// needs a deleted_at column.
int64_t Count(const std::string& table) {
  return draw_testing::Scalar("SELECT count(*) FROM " + table + " WHERE deleted_at IS NULL");
}

// The entry `name` of the zip held in `zipBytes`; "" when it has none.
std::string EntryOf(const std::string& zipBytes, const std::string& name) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer: the archive reads straight from zipBytes, which has
  // to outlive it.
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  zip_error_fini(&err);
  if (za == nullptr) {
    // An opened archive owns its source, but after a failed open the source still belongs to the
    // caller and would leak without this.
    if (src) zip_source_free(src);
    return "";
  }
  std::string out;
  if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
    char buf[64 * 1024];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_fclose(f);
  }
  // Closes the archive without writing anything back and releases its source too.
  zip_discard(za);
  return out;
}

// An entry of `head` followed by `zeros` zero bytes, made while the zip is
// written: hundreds of megabytes pack into a few hundred kilobytes.
struct ZeroSource {
  std::string head;
  uint64_t zeros = 0;
  uint64_t pos = 0;
};

// libzip calls this once per command while it writes the entry: open, read until 0 comes back,
// close, and at last free. The position lives in the state, so the data is made piece by piece and
// never held whole.
zip_int64_t ReadZeros(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<ZeroSource*>(state);
  const uint64_t total = s->head.size() + s->zeros;
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Clamped to what is left; once pos reaches total this gives 0, which libzip takes as the
      // end of the data.
      const uint64_t n = std::min<uint64_t>(len, total - s->pos);
      auto* out = static_cast<char*>(data);
      std::memset(out, 0, static_cast<size_t>(n));
      // Copies just the part of head that falls into this chunk, over the zeros already set. With
      // a head of 10 bytes and reads of 4, the third call starts at pos 8, puts head[8] and
      // head[9] into out[0] and out[1] and leaves the other two bytes zero.
      for (uint64_t i = s->pos; i < s->head.size() && i < s->pos + n; ++i) out[i - s->pos] = s->head[i];
      s->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = total;
      // Marks the size as the one field that is filled in; zip_stat_init has cleared the other
      // flags.
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    // The source keeps no error of its own, so it hands over a freshly initialised, empty one in
    // the form libzip expects.
    case ZIP_SOURCE_ERROR: {
      zip_error_t none;
      zip_error_init(&none);
      const zip_int64_t n = zip_error_to_data(&none, data, len);
      zip_error_fini(&none);
      return n;
    }
    case ZIP_SOURCE_FREE:
      // The state was allocated with new in ZipOf and belongs to the source, so it ends here and
      // nowhere else.
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The list has to end with a negative value. Seeking is not offered, so the source can only
      // be read from front to back.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

struct Made {
  std::string name;
  std::string head;
  uint64_t zeros = 0;
};

// A zip of the given entries, deflated.
std::string ZipOf(const std::vector<Made>& entries) {
  const std::string path = "made.zip";
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(za, nullptr);
  for (const auto& e : entries) {
    // ZeroSource takes its own copy of the head, because the data is not read until the archive is
    // closed.
    zip_source_t* src = zip_source_function(za, ReadZeros, new ZeroSource{e.head, e.zeros});
    EXPECT_GE(zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << e.name;
  }
  // This is where ReadZeros runs and the entries are deflated and written; before it the file does
  // not hold them.
  EXPECT_EQ(zip_close(za), 0);
  std::string bytes = ReadAll(path);
  std::filesystem::remove(path);
  return bytes;
}

// `zipBytes` with the uncompressed size of the entry `name` stated as
// `size`, in its local header and in the central directory alike: a package
// that lies about what it unpacks to.
std::string StatingSize(std::string zipBytes, const std::string& name, uint32_t size) {
  // Reads a little-endian 16-bit number. The casts to unsigned char keep bytes from 0x80 up from
  // being sign-extended into the upper bits.
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zipBytes[at])) |
           static_cast<size_t>(static_cast<unsigned char>(zipBytes[at + 1])) << 8;
  };
  // Writes the size lowest byte first: 1000 is 0x3e8 and becomes e8 03 00 00.
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zipBytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  // Local header: name length at 26, name at 30, size at 22; central
  // directory header: name length at 28, name at 46, size at 24.
  for (const auto& [sig, lenAt, nameAt, sizeAt] :
       {std::tuple<const char*, size_t, size_t, size_t>{"PK\x03\x04", 26, 30, 22},
        {"PK\x01\x02", 28, 46, 24}}) {
    // Moving on by 4 steps past the signature just found, otherwise find would return the same
    // place forever.
    for (size_t at = 0; (at = zipBytes.find(sig, at)) != std::string::npos; at += 4) {
      // The signature bytes can also turn up by chance inside compressed data, so the name and its
      // length must match before anything is overwritten.
      if (zipBytes.compare(at + nameAt, u16(at + lenAt), name) == 0 && u16(at + lenAt) == name.size())
        put(at + sizeAt);
    }
  }
  return zipBytes;
}

// Everything a restore could leave behind: the live database's bytes and
// every file (hidden work files included) of the working directory's
// "doc" and "backup" folders with its size.
struct Stored {
  std::string db;
  std::map<std::string, uintmax_t> files;
  bool operator==(const Stored&) const = default;
};

// Files are recorded by path and size, not by content, so a file replaced by another of equal
// length would go unnoticed; the database is compared byte for byte.
Stored Snapshot() {
  Stored s;
  s.db = ReadAll(store::DatabasePath());
  for (const char* dir : {"doc", "backup"}) {
    // With the error code a missing folder simply adds no entries instead of throwing, so a folder
    // that appears later with something in it shows up as a difference.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      s.files[it->path().generic_string()] = it->is_regular_file() ? it->file_size() : 0;
    }
  }
  return s;
}

// The schema entries of a database: what it is apart from its rows.
std::string Schema() {
  auto db = store::OpenDb();
  EXPECT_TRUE(db.ok());
  std::string out;
  // The fixed order makes two results comparable as plain strings. ifnull covers entries without
  // SQL text, such as the indexes SQLite creates by itself for UNIQUE constraints.
  SQLite::Statement st(**db,
                       "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master ORDER BY type, name");
  while (st.executeStep()) {
    for (int i = 0; i < 4; ++i) out += st.getColumn(i).getString() + "|";
    out += "\n";
  }
  return out;
}

// The rows of the tables a draw reads and writes, in their stored order.
std::string DrawData(SQLite::Database& db) {
  std::string out;
  for (const char* table : {"configs", "inspactors", "merchants", "inspact_his", "inspact_groups",
                            "Group_Inspactor", "Group_Merchant", "draw_records", "draw_pools"}) {
    // Builds one expression per table from its actual columns, for example quote("id") || '|' ||
    // quote("name"). quote() writes NULL as a word, where a bare NULL would turn the whole joined
    // row into NULL, and it keeps the number 1 apart from the text '1'.
    std::string cols;
    SQLite::Statement names(db, std::string("SELECT name FROM pragma_table_info('") + table + "')");
    while (names.executeStep()) {
      const std::string c = names.getColumn(0).getString();
      if (c == "evil") continue;  // a column of a package's own
      cols += (cols.empty() ? "quote(\"" : " || '|' || quote(\"") + c + "\")";
    }
    // The rowid order makes the position of the rows part of the comparison.
    SQLite::Statement rows(db, "SELECT " + cols + " FROM \"" + table + "\" ORDER BY rowid");
    out += std::string(table) + ":\n";
    while (rows.executeStep()) out += rows.getColumn(0).getString() + "\n";
  }
  return out;
}

// A package whose database is `dbBytes` with `sql` run on it.
std::string PackageWith(const std::string& dbBytes, const std::string& sql) {
  const std::string path = "package.db";
  WriteAll(path, dbBytes);
  {
    // The inner scope closes the connection before the file is read and removed, so the bytes hold
    // everything the statement wrote.
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec(sql);
  }
  std::string bytes = ReadAll(path);
  std::filesystem::remove(path);
  return xlsx::testing::BuildZip({{"core.dll", bytes}});
}

// Fixture whose helpers go through the routes. Inside it a plain TakeBackup() is a request to the
// server, while exporting::TakeBackup calls the function directly.
class BackupTest : public testing_support::RouteTest {
 protected:
  std::string TakeBackup() {
    auto r = Call("/backup");
    EXPECT_TRUE(r["success"].get<bool>()) << last_body_;
    // The file name, or an empty string when the answer has no data; the expectation above does
    // not stop the test, so callers that need a name have to check it.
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
    // Without an answer the callers get an empty object. Each then reads "success" with the
    // default that fails its own check: true where a refusal is expected, false where a restore
    // should work.
    return r ? nlohmann::ordered_json::parse(r->body) : nlohmann::ordered_json::object();
  }
};

// Goes there and back again: 3 merchants are backed up, 5 more make 8, the restore returns to 3,
// and restoring the backup made just before it returns to 8.
TEST_F(BackupTest, RestoreByNameBringsBackDatabaseAndDocuments) {
  draw_testing::AddMerchants({.count = 3});
  std::filesystem::create_directories("doc");
  WriteAll(std::filesystem::path(u8"doc/2019年03月28日15时07分53秒.docx"), "first document");
  const std::string name = TakeBackup();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(std::vector<std::string>{name}, Listed());

  draw_testing::AddMerchants({.count = 5});
  // Deletes the rows for real, not by a deleted_at mark, so the user counted after the restore can
  // only have come from the package.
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
  // The backup taken by hand and the one the restore made of the state it replaced.
  EXPECT_EQ(2u, Listed().size());
  ASSERT_TRUE(Call("/restore", {{"name", before}})["success"].get<bool>()) << last_body_;
  EXPECT_EQ(8, Count("merchants"));
  // The service keeps answering from the restored file (its kept handles see the change).
  EXPECT_EQ(8, Call("/allMc")["pagger"]["total"]);
}

TEST_F(BackupTest, DamagedOrForeignPackagesAreRefusedAndChangeNothing) {
  draw_testing::AddMerchants({.count = 2});
  const std::string good = ReadAll(U8Path("backup/" + TakeBackup()));
  // Added after the backup: the live database now has 3 merchants and the package 2, so a package
  // restored by mistake would show in the count.
  draw_testing::AddMerchants({.count = 1});

  std::string flipped = good;  // the database entry's compressed bytes damaged
  // XOR with a non-zero value changes each of these 60 bytes, so none can keep its value by
  // chance.
  for (size_t i = 200; i < 260 && i < flipped.size(); ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
  // A well-formed SQLite file with a foreign table, made through the plain C interface so that
  // nothing of the program's own schema gets into it. It is closed before its bytes are read.
  const std::string notSystemDb = [] {
    const std::string path = "other.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ReadAll(path);
  }();
  std::string brokenDb = ReadAll(store::DatabasePath());
  // The start of the file stays intact, so it still looks like a database by its first bytes and
  // the damage lies in the pages cut off.
  brokenDb.resize(brokenDb.size() / 2);  // pages missing

  struct Case {
    const char* what;
    std::string bytes;
    const char* msgPart;
  };
  // In the two cases with extra names, core.dll holds the bytes of a whole zip, not of a database.
  // Their expected message is nevertheless about the other files, so the names have to be judged
  // before the database content is.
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
    // rfind with position 0 looks at the start of the text only, so this checks for the prefix the
    // route puts before the reason.
    EXPECT_EQ(0u, msg.rfind("恢复失败: ", 0)) << c.what << ": " << msg;
    EXPECT_NE(std::string::npos, msg.find(c.msgPart)) << c.what << ": " << msg;
  }
  EXPECT_EQ(3, Count("merchants"));
  // Stricter than the count above: a database rewritten with the same rows would still differ in
  // its bytes.
  EXPECT_EQ(liveBefore, ReadAll(store::DatabasePath()));
  EXPECT_EQ(listedBefore, Listed());  // no backup-before-restore for a refused package
  EXPECT_FALSE(std::filesystem::exists("evil.txt"));

  // Names that lead out of the backup folder, one that does not exist, and an empty one, which the
  // route turns down before it looks for a file.
  for (const std::string name : {"../core.dll", "../backup/x.zip", "nope.zip", ""}) {
    auto r = Call("/restore", {{"name", name}});
    EXPECT_FALSE(r["success"].get<bool>()) << name;
  }
  EXPECT_EQ(3, Count("merchants"));
}

// A package made from a real backup, its database changed as an attacker
// would: each is restored without what it planted (only the rows of the
// known columns are taken), and the program then works as before.
TEST_F(BackupTest, RestoreTakesRowsOnlyAndLeavesPlantedSchemaBehind) {
  draw_testing::AddInspectors({.count = 3, .leader = true});
  draw_testing::AddInspectors({.count = 9});
  draw_testing::AddMerchants({.count = 12});
  ASSERT_TRUE(Call("/assign")["success"].get<bool>()) << last_body_;
  // Taken after the first draw, so it can serve as the step by which each later draw must raise
  // the total.
  const int64_t perDraw = draw_testing::StoredDrawRows();  // rows one whole draw stores
  const std::string ourSchema = Schema();
  const std::string good = ReadAll(U8Path("backup/" + TakeBackup()));
  const std::string goodDb = EntryOf(good, "core.dll");
  ASSERT_FALSE(goodDb.empty());
  std::string goodData;
  {
    // The expected rows are read from the packaged database itself, in a copy, so they do not
    // depend on what the live database becomes later.
    WriteAll("good.db", goodDb);
    SQLite::Database db("good.db", SQLite::OPEN_READWRITE);
    // The rows added by hand above have no identity yet; a restore gives it.
    store::FillIdents(db);
    goodData = DrawData(db);
  }

  // Each statement is run on a copy of goodDb and would spoil one of the checks in the loop if it
  // survived the restore. RAISE(ABORT) makes a draw fail, while RAISE(IGNORE) drops the password
  // update without an error. A sequence at 9223372036854775807, the largest 64-bit key, leaves
  // SQLite no further AUTOINCREMENT key, so the next insert into such a table would fail.
  struct Case {
    const char* what;
    const char* sql;
  } cases[] = {
      {"a trigger that drops every new draw",
       "CREATE TRIGGER t AFTER INSERT ON inspact_his BEGIN DELETE FROM inspact_his; DELETE FROM "
       "inspact_groups; END"},
      {"a trigger that changes stored groups",
       "CREATE TRIGGER t AFTER INSERT ON Group_Merchant BEGIN DELETE FROM Group_Merchant WHERE "
       "inspact_group_id = NEW.inspact_group_id; END"},
      {"a trigger that keeps the password from changing",
       "CREATE TRIGGER t BEFORE UPDATE ON users BEGIN SELECT RAISE(IGNORE); END"},
      {"a trigger that makes every draw fail",
       "CREATE TRIGGER t BEFORE INSERT ON inspact_his BEGIN SELECT RAISE(ABORT, 'no'); END"},
      {"a view, an extra table and index",
       "CREATE VIEW v AS SELECT * FROM merchants; CREATE TABLE evil(x); INSERT INTO evil VALUES('x'); "
       "CREATE INDEX evil_idx ON merchants(phone)"},
      {"an extra column", "ALTER TABLE merchants ADD COLUMN evil text DEFAULT 'x'"},
      {"key sequences at their end", "UPDATE sqlite_sequence SET seq = 9223372036854775807"},
      {"an older release's MD5 digest", "UPDATE users SET pwd = 'b8972a361d3c231f065f40d31f23373f'"},
  };
  // Each round starts from what the previous one left: one more draw and a changed password. The
  // restore has to undo both, which is why the old password is accepted again every time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RestoreUpload(PackageWith(goodDb, c.sql));
    ASSERT_TRUE(r.value("success", false)) << r.dump();
    // Catches the planted trigger, view, table, index or column directly, as each would add or
    // alter an entry in sqlite_master.
    EXPECT_EQ(Schema(), ourSchema);
    {
      auto db = store::OpenDb();
      ASSERT_TRUE(db.ok());
      EXPECT_EQ(DrawData(**db), goodData);
    }
    // A draw is stored whole; a password change changes the password.
    const int64_t drawRows = draw_testing::StoredDrawRows();
    auto drawn = Call("/assign");
    ASSERT_TRUE(drawn["success"].get<bool>()) << last_body_;
    EXPECT_EQ(draw_testing::StoredDrawRows(), drawRows + perDraw);
    const auto shown = Call("/showHis", {{"id", std::to_string(drawn["data"]["ID"].get<uint64_t>())}});
    // With the Group_Merchant trigger still in force, each insert would empty its group again and
    // the count would be 0 instead of 4.
    for (const auto& g : shown["data"]["Groups"]) EXPECT_EQ(g["Merchants"].size(), 4u);
    EXPECT_EQ(Call("/changePwd", {{"pwd", "840517"}, {"newPwd", "新的密码abcd"}})["msg"], "更改成功");
    // The answer alone is not enough proof, because an update skipped by RAISE(IGNORE) ends
    // without an error; this checks the stored password.
    EXPECT_TRUE(*store::CheckPwd("admin", "新的密码abcd"));
    // A backup of the restored state holds no MD5 of the password.
    const std::string later = EntryOf(ReadAll(U8Path("backup/" + TakeBackup())), "core.dll");
    // Searches the raw bytes of the file, so a digest left behind in a part of a page that no row
    // uses any more would be found as well.
    EXPECT_EQ(later.find(store::Md5("840517")), std::string::npos);
    EXPECT_EQ(later.find(store::Md5("新的密码abcd")), std::string::npos);
  }
}

// Packages refused whole: each leaves the live database, "doc" and "backup"
// (work files included) exactly as they were.
TEST_F(BackupTest, RefusedPackagesLeaveNothingBehind) {
  draw_testing::AddMerchants({.count = 2});
  std::filesystem::create_directories("doc");
  WriteAll("doc/kept.docx", "kept document");
  const std::string good = ReadAll(U8Path("backup/" + TakeBackup()));
  const std::string goodDb = EntryOf(good, "core.dll");
  // The database is a good one in these packages, so the refusal has to come from the one entry
  // added to it.
  auto with = [&](const std::string& name, const std::string& content) {
    return xlsx::testing::BuildZip({{"core.dll", goodDb}, {name, content}});
  };
  constexpr uint64_t kMiB = uint64_t{1} << 20;

  // The document of 40 MiB appears twice, once with its true size and once stated as 1000 bytes.
  // Both expect the same message, so the bound has to hold for the bytes really unpacked.
  struct Case {
    const char* what;
    std::string bytes;
    const char* msgPart;
  } cases[] = {
      {"a script in doc/", with("doc/run.sh", "#!/bin/sh\nid\n"), "含有其他文件: doc/run.sh"},
      {"a program in doc/", with("doc/x.exe", "MZ"), "含有其他文件: doc/x.exe"},
      {"a document beside doc/", with("x.docx", "x"), "含有其他文件"},
      {"a document out of the folder", with("../x.docx", "x"), "含有其他文件"},
      {"a document named back out", with("doc/../x.docx", "x"), "含有其他文件"},
      {"a document in a sub-folder", with("doc/sub/x.docx", "x"), "含有其他文件"},
      {"a Windows device", with("doc/nul.docx", "x"), "含有其他文件"},
      {"a hidden document", with("doc/.x.docx", "x"), "含有其他文件"},
      {"merchants as a view",
       PackageWith(goodDb, "DROP TABLE merchants; CREATE VIEW merchants AS SELECT * FROM inspactors"),
       "缺少表merchants"},
      {"rows that do not fit",
       PackageWith(goodDb,
                   "DROP TABLE users; CREATE TABLE users (id text, pwd); INSERT INTO users "
                   "VALUES ('x', 'y')"),
       "数据不能读入本系统的表"},
      // A zip bomb: 300 MiB of zeros in well under a megabyte.
      {"core.dll of zeros", ZipOf({{"core.dll", "", 300 * kMiB}}), "不是有效的数据库文件"},
      {"a document past its bound", ZipOf({{"core.dll", goodDb, 0}, {"doc/a.docx", "", 40 * kMiB}}),
       "超出大小上限"},
      {"a document past its bound, stated small",
       StatingSize(ZipOf({{"core.dll", goodDb, 0}, {"doc/a.docx", "", 40 * kMiB}}), "doc/a.docx", 1000),
       "超出大小上限"},
  };
  // Taken after the good backup and kept.docx were written, so both are part of the state that has
  // to survive.
  const Stored before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Deflate shrinks zeros by a factor of about 1030 at best, so 300 MiB come to roughly 300 KiB
    // and stay below this bound.
    EXPECT_LT(c.bytes.size(), kMiB);
    auto r = RestoreUpload(c.bytes);
    EXPECT_FALSE(r.value("success", true));
    const std::string msg = r.value("msg", "");
    EXPECT_EQ(0u, msg.rfind("恢复失败: ", 0)) << msg;
    EXPECT_NE(std::string::npos, msg.find(c.msgPart)) << msg;
    EXPECT_TRUE(Snapshot() == before);
  }
  // Both x.docx and doc/../x.docx would end up at this path, in a folder that Snapshot does not
  // look at.
  EXPECT_FALSE(std::filesystem::exists("x.docx"));
}

// The bounds while unpacking, lowered so that small packages reach them;
// a package's own statement of its sizes is not trusted.
TEST_F(BackupTest, UnpackingStopsAtTheBounds) {
  draw_testing::AddMerchants({.count = 2});
  const std::string goodDb = EntryOf(ReadAll(U8Path("backup/" + TakeBackup())), "core.dll");
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // Passed straight to exporting::RestoreBackup, since the route offers no way to set limits.
  exporting::RestoreLimits small;
  small.databaseBytes = 2 * kMiB;
  small.documentBytes = kMiB;
  small.totalBytes = 3 * kMiB;
  small.entries = 4;

  // In the cases for the whole, each document is one byte below the document bound and four
  // entries are just allowed. Three times 1 MiB - 1 is 3 MiB less 3 bytes, so the database on top
  // passes the 3 MiB total and no other bound is the reason. The last case has five entries, one
  // too many, with tiny contents.
  struct Case {
    const char* what;
    std::string bytes;
    const char* msg;
  } cases[] = {
      {"database past its bound", ZipOf({{"core.dll", goodDb, 4 * kMiB}}),
       "含有超出大小上限的文件: core.dll"},
      {"database past its bound, stated small",
       StatingSize(ZipOf({{"core.dll", goodDb, 4 * kMiB}}), "core.dll", 1000),
       "含有超出大小上限的文件: core.dll"},
      {"the whole past its bound",
       ZipOf({{"core.dll", goodDb, 0},
              {"doc/a.docx", "", kMiB - 1},
              {"doc/b.docx", "", kMiB - 1},
              {"doc/c.docx", "", kMiB - 1}}),
       "解压后的总大小超出上限"},
      {"the whole past its bound, stated small",
       StatingSize(ZipOf({{"core.dll", goodDb, 0},
                          {"doc/a.docx", "", kMiB - 1},
                          {"doc/b.docx", "", kMiB - 1},
                          {"doc/c.docx", "", kMiB - 1}}),
                   "doc/c.docx", 1000),
       "解压后的总大小超出上限"},
      {"too many entries",
       ZipOf({{"core.dll", goodDb, 0},
              {"doc/a.docx", "a"},
              {"doc/b.docx", "b"},
              {"doc/c.docx", "c"},
              {"doc/d.docx", "d"}}),
       "不是本系统的备份文件(文件数目过多)"},
  };
  const Stored before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = exporting::RestoreBackup(c.bytes, small);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.kind(), base::ErrorKind::kInvalidInput);
    // The whole text is compared, without the prefix that the route would add.
    EXPECT_EQ(r.error(), c.msg);
    EXPECT_TRUE(Snapshot() == before);
  }
  // Within the bounds, the same shape of package is restored.
  auto r = exporting::RestoreBackup(ZipOf({{"core.dll", goodDb, 0}, {"doc/a.docx", "", kMiB - 1}}), small);
  ASSERT_TRUE(r.ok()) << r.error();
  // One byte below the bound is still accepted and written in full.
  EXPECT_EQ(std::filesystem::file_size("doc/a.docx"), kMiB - 1);
}

// Takes backups in a loop while another thread imports through the server, then restores each and
// counts the merchants. A count between 10 and 30010 would mean a backup caught a half-finished
// import.
TEST_F(BackupTest, BackupDuringAnImportHoldsAllOfItOrNone) {
  draw_testing::AddMerchants({.count = 10});
  // The size sets how long the import runs, and with it how many backups can fall inside it.
  constexpr int kRows = 30000;
  std::vector<std::vector<std::string>> rows = {{"序号", "名称", "组织机构代码"}};
  for (int i = 0; i < kRows; ++i)
    rows.push_back({std::to_string(i), "导入单位" + std::to_string(i), "X" + std::to_string(i)});
  const std::string book = xlsx::testing::BuildTextSheet(rows);

  std::atomic<bool> done{false};
  std::string answer;
  // The importer uses a client of its own. It stores the answer before setting done, and the main
  // thread reads the answer only after join, so the plain string needs no lock.
  std::thread importer([&] {
    httplib::Client c(server_->host(), server_->port());
    c.set_read_timeout(120);
    const testing_support::Params sent = Headers();
    auto r = c.Post("/imptMc", httplib::Headers(sent.begin(), sent.end()),
                    httplib::MultipartFormDataItems{{"file", book, "m.xlsx", ""}});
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
  // Taken once the import has certainly ended, so the list finishes with a backup that holds all
  // the rows, whatever the loop caught.
  taken.push_back(*exporting::TakeBackup("并发"));
  ASSERT_NE(std::string::npos, answer.find("成功导入30000条数据")) << answer;
  // At least one backup from the loop besides the final one; with fewer, nothing would have been
  // taken alongside the import.
  ASSERT_GE(taken.size(), 2u);

  // Restored in the order taken, so the final backup is the one left live for the last check.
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
