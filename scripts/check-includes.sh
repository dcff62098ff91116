#!/usr/bin/env bash
# Include rules that keep private code private and the build fast:
# - the store's private headers (src/store/internal/) are included only by the
#   store itself and by tests (*_test.cpp, test_*.h, src/testing/): everything
#   else goes through the store's public headers;
# - with "httplib": the HTTP library's header is included only by the two
#   units of src/http that adapt it (server.cpp, request.cpp) and by tests
#   (*_test.cpp, src/testing/*.cpp), never by a header: handlers see
#   http/request.h.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "httplib" ]; then
  found=$(git grep -n -E '#include [<"]httplib\.h[">]' -- 'src/*' |
    grep -v -E '^src/http/(server|request)\.cpp:|^[^:]*_test\.cpp:|^src/testing/[^:]*\.cpp:' || true)
  if [ -n "$found" ]; then
    echo "$found"
    echo "check-includes: the lines above include httplib.h; take http/request.h's Request and Response" >&2
    exit 1
  fi
  exit 0
fi
found=$(git grep -n '#include "store/internal/' -- 'src/*' 'bench/*' 'fuzz/*' 'tools/*' ':!src/store/*' |
  grep -v -E '^[^:]*(_test\.cpp|/test_[a-z_]+\.h):|^src/testing/' || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "check-includes: the lines above include a private header of the store; use its public header" >&2
  exit 1
fi
