#!/usr/bin/env bash
# Builds the reader's fuzz target with clang and libFuzzer (the main build
# uses g++), with address and undefined-behaviour sanitizers.
#   fuzz/build.sh                 -> fuzz/out/xlsx_reader_fuzz
#   fuzz/out/xlsx_reader_fuzz -max_total_time=300 -max_len=65536 fuzz/out/corpus fuzz/corpus/xlsx
# (scripts/install-deps.sh --test installs clang and libclang-rt-14-dev.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$here/out"
mkdir -p "$out/corpus"
srcs=()
for f in "$root"/src/xlsx/*.cpp; do
  case "$f" in *_test.cpp) ;; *) srcs+=("$f") ;; esac
done
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$here/xlsx_reader_fuzz.cpp" "${srcs[@]}" \
  $(pkg-config --cflags --libs libzip expat) -o "$out/xlsx_reader_fuzz"
echo "built $out/xlsx_reader_fuzz"

# The JSON record reader, the paging block and the identity list parser.
common=("$root/src/base/strings.cpp" "$root/src/base/pager.cpp" "$root/src/platform/clock_linux.cpp")
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src")
clang++ "${flags[@]}" "$here/json_record_fuzz.cpp" "$root/src/store/record_json.cpp" "$root/src/base/datetime.cpp" \
  "$root/src/store/records.cpp" "${common[@]}" -lfmt -o "$out/json_record_fuzz"
clang++ "${flags[@]}" "$here/pager_fuzz.cpp" "${common[@]}" -lfmt -o "$out/pager_fuzz"
clang++ "${flags[@]}" "$here/id_list_fuzz.cpp" "$root/src/store/register.cpp" "$root/src/log/log.cpp" \
  "$root/src/log/dirs.cpp" "${common[@]}" -lfmt -lSQLiteCpp -lsqlite3 -o "$out/id_list_fuzz"
echo "built $out/json_record_fuzz $out/pager_fuzz $out/id_list_fuzz"
# Run each, e.g.: fuzz/out/json_record_fuzz -max_total_time=120 fuzz/corpus/json_record

# The XML scanner against expat (differential).
#   fuzz/out/xml_scan_fuzz -max_len=4096 -dict=fuzz/xml_scan.dict fuzz/out/corpus_xml_scan fuzz/corpus/xml_scan
clang++ "${flags[@]}" "$here/xml_scan_fuzz.cpp" "$root/src/xlsx/xml_scan.cpp" "$root/src/xlsx/xml_chars.cpp" "$root/src/xlsx/xml_stream.cpp" \
  "$root/src/xlsx/zip_package.cpp" $(pkg-config --cflags --libs libzip expat) -o "$out/xml_scan_fuzz"
echo "built $out/xml_scan_fuzz"
