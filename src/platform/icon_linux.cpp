#include "platform/icon_linux.h"

#include <cstring>

namespace platform {

namespace {
// Every whole PNG file ends with this chunk. gdk-pixbuf accepts a file cut
// short and gives a partly drawn picture, so the end is checked here.
constexpr unsigned char kPngEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
}  // namespace

GdkPixbuf* DecodeIcon(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < sizeof kPngEnd) return nullptr;
  if (std::memcmp(data + size - sizeof kPngEnd, kPngEnd, sizeof kPngEnd) != 0) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  // Both calls must succeed: close() is where a truncated file is noticed.
  bool ok = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace platform
