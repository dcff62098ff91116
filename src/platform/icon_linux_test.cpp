/*
 * Runs the icon embedded in the build through DecodeIcon and checks its size and alpha channel,
 * then feeds the decoder input that it must refuse. Each returned picture is a reference that the
 * test releases.
 */
#include "platform/icon_linux.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/icon.h"

namespace platform {
namespace {

TEST(IconTest, EmbeddedIconIs128SquareWithAlpha) {
  // Stops here on an empty icon, so that a build problem is not reported as a decoding one.
  ASSERT_GT(kProgramIconSize, 0u) << "the build embedded no icon";
  GdkPixbuf* icon = DecodeIcon(kProgramIcon, kProgramIconSize);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 128);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  g_object_unref(icon);
}

// Bytes that must not give a picture, so that the window takes the theme's icon.
TEST(IconTest, UndecodableBytesGiveNoPicture) {
  // Cutting the file in half removes its closing IEND chunk, which DecodeIcon looks for first.
  const std::string truncated(reinterpret_cast<const char*>(kProgramIcon), kProgramIconSize / 2);
  const std::string garbage = "\x89PNG\r\n\x1a\n this is not a picture";
  const struct {
    const char* what;
    const unsigned char* data;
    std::size_t size;
  } cases[] = {
      {"nothing", nullptr, 0},
      {"empty", kProgramIcon, 0},
      {"first half of the icon", reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size()},
      {"PNG signature then text", reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()},
  };
  for (const auto& c : cases) {
    GdkPixbuf* icon = DecodeIcon(c.data, c.size);
    EXPECT_EQ(icon, nullptr) << c.what;
    // Reached with a picture only when the expectation above has failed, as EXPECT_EQ lets the
    // loop go on.
    if (icon != nullptr) g_object_unref(icon);
  }
}

}  // namespace
}  // namespace platform
