#include "platform/open_document.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A file type of our own whose "open" copies the document to record.bin with
// cmd.exe, so that the test sees which file the shell was handed. Removed
// afterwards. Registered in HKEY_CLASSES_ROOT: Wine does not merge the
// per-user classes into it (Windows stores it per user when not elevated).
// The type is named after the process: test processes running side by side
// share the registry.
const std::string kExt = ".lotvanetest" + std::to_string(GetCurrentProcessId());
const std::wstring kExtKey(kExt.begin(), kExt.end());
const std::wstring kProgKey = L"LotvaneTest.Document" + std::to_wstring(GetCurrentProcessId());

class OpenDocumentWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_.path() / "record.bin";
    const std::wstring command = L"cmd.exe /c copy /y \"%1\" \"" + record_.wstring() + L"\"";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CLASSES_ROOT, kExtKey.c_str(), nullptr, REG_SZ, kProgKey.c_str(),
                              static_cast<DWORD>((kProgKey.size() + 1) * sizeof(wchar_t))));
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegSetKeyValueW(HKEY_CLASSES_ROOT, (kProgKey + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ,
                        command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))));
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kExtKey.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgKey.c_str());
  }

  std::string MakeFile(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(std::u8string(name.begin(), name.end())), std::ios::binary) << text;
    return name;
  }

  // What the opener copied, once it has (within 20 s).
  std::string Recorded() {
    for (int i = 0; i < 200; ++i) {
      std::error_code ec;
      if (fs::file_size(record_, ec) > 0 && !ec) {
        std::ifstream in(record_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "<not opened>";
  }

  testing_support::TempWorkDir dir_;
  fs::path record_;
};

// The shell gets the document's own file, whatever its Chinese name, by a
// relative path taken from the working directory.
TEST_F(OpenDocumentWin32Test, OpensTheNamedFileThroughItsType) {
  fs::create_directory("doc");
  const std::string name = MakeFile("doc/2019年03月28日15时07分53秒" + kExt, "the document");
  ASSERT_TRUE(OpenDocument(name).ok()) << OpenDocument(name).error();
  EXPECT_EQ("the document", Recorded());
}

TEST_F(OpenDocumentWin32Test, FailuresAreReported) {
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing file", "doc/没有" + kExt},
      {"empty path", ""},
      {"a directory", "."},
      {"no application for the type", MakeFile("文件.lotvane-no-such-type", "x")},
  };
  for (const auto& c : cases) EXPECT_FALSE(OpenDocument(c.path).ok()) << c.what;
}

}  // namespace
}  // namespace platform
