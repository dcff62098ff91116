// Decoding the embedded icon into a GdkPixbuf for the GTK window.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

namespace platform {

// Decodes a PNG held in memory. Returns a new reference (the caller unrefs
// it), or nullptr when the bytes are empty or not a picture gdk-pixbuf reads.
GdkPixbuf* DecodeIcon(const unsigned char* data, std::size_t size);

}  // namespace platform
