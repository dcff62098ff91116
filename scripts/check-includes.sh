#!/usr/bin/env bash
# The store's private headers (src/store/internal/) are included only by the
# store itself and by tests (*_test.cpp, test_*.h, src/testing/): everything
# else goes through the store's public headers.
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(git grep -n '#include "store/internal/' -- 'src/*' 'bench/*' 'fuzz/*' 'tools/*' ':!src/store/*' |
  grep -v -E '^[^:]*(_test\.cpp|/test_[a-z_]+\.h):|^src/testing/' || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "check-includes: the lines above include a private header of the store; use its public header" >&2
  exit 1
fi
