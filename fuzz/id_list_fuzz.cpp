// libFuzzer target: the identity list parser ("3,7,12", "3,,7", "abc", ...).
// Every piece that is not blank gives exactly one identity.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "log/log.h"
#include "store/register.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    logging::SetOutput(std::fopen("/dev/null", "w"));
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto ids = store::parseStrId({text, text});
  size_t pieces = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (piece.find_first_not_of(' ') != std::string::npos) ++pieces;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (ids.size() != 2 * pieces) std::abort();
  return 0;
}
