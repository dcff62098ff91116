// The JSON text of a whole draw, written straight into one string from the
// record tables: the draw's answer holds every drawn entity (tens of
// thousands in a draw by ratio), and a JSON tree of them costs several times
// the text in memory and time. Pure; safe from any thread.
#pragma once

#include <string>

#include "store/records.h"

namespace store {

// Byte for byte the text http::EncodeJson(DrawToJson(h)) gives: compact,
// members in the same order, "<" ">" "&" in strings as \u003c \u003e \u0026,
// bytes that are not UTF-8 replaced as the JSON library replaces them.
std::string DrawJsonText(const DrawRecord& h);

}  // namespace store
