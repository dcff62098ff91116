/*
 * Decodes with iconv into a buffer that grows on demand; empty input gives an empty string.
 */
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace platform {

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
  // GB18030 is GBK's superset, and what Windows' code page 936 decodes.
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::unique_ptr<void, int (*)(iconv_t)> close(cd, iconv_close);
  // Two GBK bytes become at most three in UTF-8: 4 bytes in gives room for 22.
  std::string out(gbk.size() * 3 / 2 + 16, '\0');
  char* in = const_cast<char*>(gbk.data());
  size_t inLeft = gbk.size();
  size_t done = 0;
  while (inLeft > 0) {
    char* dst = out.data() + done;
    size_t outLeft = out.size() - done;
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // E2BIG leaves `in` and `inLeft` just past the converted part, so the next pass appends from
    // here.
    done = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) return std::nullopt;  // EILSEQ, EINVAL: not GBK
    out.resize(out.size() * 2);
  }
  out.resize(done);
  return out;
}

}  // namespace platform
