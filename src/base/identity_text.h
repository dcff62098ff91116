// How office programs vary the same text: spaces around (and, in codes,
// inside) it, full-width digits and letters typed with a Chinese input
// method, upper or lower case. Two forms: the text to store, and the key two
// texts are compared by. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The text as a register stores it: without white space around it (ASCII
// white space, the ideographic space U+3000, no-break spaces), full-width
// digits and Latin letters (U+FF10-U+FF19, U+FF21-U+FF3A, U+FF41-U+FF5A) as
// their ASCII forms, and the ideographic space inside as an ASCII space.
// Everything else (full-width brackets in a company name among it) is kept.
// Bytes that are not UTF-8 are kept as they are.
std::string StoredText(std::string_view s);
// The same, in place.
void NormalizeStored(std::string& s);

// The key a text is compared by: every white space removed, every full-width
// form U+FF01-U+FF5E as its ASCII form (（ as (, ０ as 0), and a-z as A-Z.
// Two texts that differ only in those ways have the same key.
std::string IdentityKey(std::string_view s);

}  // namespace base
