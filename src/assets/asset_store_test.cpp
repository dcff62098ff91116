// The asset store over the table embedded in this build.
#include "assets/asset_store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "assets/asset_table.h"

namespace assets {
namespace {

// First stored name under `prefix` ending in `suffix`; empty when none.
std::string FindName(const std::string& prefix, const std::string& suffix) {
  // Names are matched by their two ends, so the part between them may change from build to build.
  // The length test comes before the subtraction, which would wrap around for a name shorter than
  // the suffix.
  for (size_t i = 0; i < AssetEntryCount(); ++i) {
    std::string p = AssetEntries()[i].path;
    if (p.rfind(prefix, 0) == 0 && p.size() >= suffix.size() &&
        p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return p;
    }
  }
  return {};
}

// Tests on this fixture need embedded files and are skipped when the table is empty. The Gunzip
// and media type tests bring their own data and run in either case.
class AssetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (AssetEntryCount() == 0) GTEST_SKIP() << "no front-end embedded in this build";
  }
};

TEST_F(AssetStoreTest, StartPageIsHtml) {
  auto page = Asset("index.html");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->rfind("<!DOCTYPE html>", 0), 0u) << page->substr(0, 40);
  EXPECT_NE(page->find("<title>Lotvane</title>"), std::string::npos);
}

TEST_F(AssetStoreTest, LookupRules) {
  const std::string manifest = FindName("static/js/manifest.", ".js");
  // An empty name would turn the two manifest cases below into lookups that cannot succeed, so the
  // test stops here instead.
  ASSERT_FALSE(manifest.empty());
  std::string backslashed = manifest;
  for (char& c : backslashed)
    if (c == '/') c = '\\';

  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"index.html", true},
      {manifest, true},
      {backslashed, true},                    // "\" reads as "/"
      {"/index.html", false},                 // leading slash is not removed
      {"Index.html", false},                  // names are case-sensitive
      {"./index.html", false},                // no "." resolution
      {"static/js/../../index.html", false},  // no ".." resolution
      {"static/js/", false},                  // directories are no entries
      {"", false},
  };
  for (const auto& c : cases) {
    auto got = Asset(c.name);
    EXPECT_EQ(got.ok(), c.found) << c.name;
    // error() is read only when the lookup failed as it should; a wrong result has already been
    // reported by the line above.
    if (!c.found && !got.ok()) {
      EXPECT_EQ(got.error(), "Asset " + c.name + " not found");
    }
  }
  EXPECT_EQ(*Asset(backslashed), *Asset(manifest));
}

// Guards against handing out a shared or cached buffer: writing into one result must change
// neither the other result nor a later lookup. The text is copied to `original` before the write,
// so both checks compare with an untouched value.
TEST_F(AssetStoreTest, EveryLookupGetsItsOwnBuffer) {
  auto a = Asset("index.html");
  auto b = Asset("index.html");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_NE(a->data(), b->data());
  const std::string original = *b;
  (*a)[0] = 'X';
  EXPECT_EQ(*b, original);
  EXPECT_EQ(*Asset("index.html"), original);
}

TEST_F(AssetStoreTest, EveryEntryInflatesAndHasAMediaType) {
  for (size_t i = 0; i < AssetEntryCount(); ++i) {
    const std::string name = AssetEntries()[i].path;
    // Asset turns every "\" in the requested name into "/", so a stored path with a backslash
    // could never be found.
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_NE(name[0], '/') << name;
    EXPECT_TRUE(Asset(name).ok()) << name;
    // Fails when the front-end gains a file type that MediaType does not list; the new extension
    // then belongs in its table.
    EXPECT_FALSE(MediaType(name).empty()) << name;
  }
}

TEST(GunzipTest, DamagedDataIsAnError) {
  // A real gzip member of "hello", then damaged copies of it.
  std::string packed(64, '\0');
  z_stream zs{};
  // Window bits of 31 are 15 + 16, which makes deflate write a gzip wrapper. A single Z_FINISH
  // call is enough because 64 bytes easily hold the whole member for five bytes of text.
  ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string text = "hello";
  zs.next_in = reinterpret_cast<Bytef*>(text.data());
  zs.avail_in = text.size();
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = packed.size();
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // Cut to the bytes really written; the zero padding would otherwise count as trailing data and
  // make the good copy fail.
  packed.resize(zs.total_out);
  deflateEnd(&zs);

  ASSERT_EQ(*Gunzip(packed, "a.txt"), "hello");
  // A gzip trailer is 8 bytes, so cutting 3 leaves the compressed text whole but the trailer
  // short. Decoding all the text is thus not enough for success: the member must also be complete
  // and end exactly where the input does.
  const std::string broken[] = {
      packed.substr(0, packed.size() - 3),  // truncated trailer
      "not gzip at all",                    // bad header
      std::string(),                        // nothing
      packed + "xx",                        // trailing garbage
  };
  for (const auto& b : broken) {
    auto got = Gunzip(b, "a.txt");
    ASSERT_FALSE(got.ok());
    // Only the start is compared, since the cause after it differs from one kind of damage to the
    // next.
    EXPECT_EQ(got.error().rfind("Read \"a.txt\": ", 0), 0u) << got.error();
  }
  std::string corrupt = packed;
  // The last 8 bytes are the checksum and then the length, 4 bytes each, so the fifth from the end
  // is the checksum's last byte. XOR with a nonzero value is certain to change it.
  corrupt[corrupt.size() - 5] ^= 0x55;  // CRC mismatch
  EXPECT_FALSE(Gunzip(corrupt, "a.txt").ok());
}

// Covers the choice of the dot as well as the table: "app.css.map" counts as ".map" and "a.b.jpg"
// as ".jpg", while a name without a known extension gives an empty string, not a default type.
TEST(MediaTypeTest, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"static/css/app.1.css", "text/css; charset=utf-8"},
      {"static/js/app.1.js", "application/javascript"},
      {"static/img/a.b.jpg", "image/jpeg"},
      {"static/img/logo.png", "image/png"},
      {"static/img/font.svg", "image/svg+xml"},
      {"favicon.ico", "image/x-icon"},
      {"static/css/app.css.map", "application/json"},
      {"static/fonts/f.ttf", "font/ttf"},
      {"static/fonts/f.eot", "application/vnd.ms-fontobject"},
      {"static/fonts/f.woff", "font/woff"},
      {"static/fonts/f.woff2", "font/woff2"},
      {"notes.txt", ""},        // unknown extension
      {"static.d/README", ""},  // a dot only in a directory name
      {"noext", ""},
  };
  // MediaType returns a std::string, so this compares the text with the literal, not two pointers.
  for (const auto& [name, type] : cases) EXPECT_EQ(MediaType(name), type) << name;
}

}  // namespace
}  // namespace assets
