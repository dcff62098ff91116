// Reading a workbook's big parts (the first sheet and the shared strings)
// with the own scanner and with expat, inflating on the fly ("zip") or from
// the already inflated part ("mem", the parser alone), plus the whole row
// reader over the sheet.
//   parse_bench /tmp/lotvane-bench/inspectors_100000.xlsx [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "xlsx/workbook.h"
#include "xlsx/xml_stream.h"
#include "xlsx/zip_package.h"

namespace {

// Filled once in main before the benchmarks run; every package and workbook below is opened from
// these bytes.
std::string g_bytes;  // the workbook file

// About the work of the row reader: looks at names and attributes, collects text.
class Reader : public xlsx::XmlHandler {
 public:
  size_t elements = 0, textBytes = 0;
  void Start(std::string_view local, const char** attrs) override {
    ++elements;
    if (local == "c" || local == "row" || local == "sst") benchmark::DoNotOptimize(xlsx::Attr(attrs, "r"));
  }
  // Text is counted at the next end tag, whichever it is: in <si><t>ab</t></si> the inner end adds
  // 2 and the outer one 0.
  void End(std::string_view) override {
    textBytes += text_.size();
    text_.clear();
  }
  void Text(std::string_view t) override { text_.append(t); }

 private:
  std::string text_;
};

// Gathers the chunks of a part into one string; the caller takes an empty result as a missing
// part.
std::string Inflate(xlsx::Package& pkg, const std::string& part) {
  std::string out;
  (void)pkg.Stream(part, [&](std::string_view chunk) {
    out.append(chunk);
    return true;
  });
  return out;
}

void ParsePartBench(benchmark::State& state, std::string part, xlsx::XmlEngine engine, bool fromMemory) {
  auto pkg = xlsx::Package::Open(g_bytes);
  if (!pkg.ok()) return state.SkipWithError(pkg.error().c_str());
  // Inflated before the timed loop. It is the input of the "mem" runs and gives the byte count for
  // both modes.
  std::string inflated = Inflate(**pkg, part);
  if (inflated.empty()) return state.SkipWithError(("no part " + part).c_str());
  for (auto _ : state) {
    Reader r;
    base::Status st;
    if (fromMemory) {
      size_t at = 0;
      st = xlsx::ParseStream(
          [&](char* buf, size_t n) -> base::Result<size_t> {
            // Hands out what is left, at most n bytes, then 0 for the end: a 10-byte part read
            // with n = 4 comes as 4, 4, 2, 0.
            size_t k = std::min(n, inflated.size() - at);
            std::memcpy(buf, inflated.data() + at, k);
            at += k;
            return k;
          },
          part, r, engine);
    } else {
      // The package is opened anew in each pass, so a "zip" time covers opening and inflating as
      // well as parsing.
      auto p = xlsx::Package::Open(g_bytes);
      auto opened = (*p)->OpenPart(part);
      xlsx::Package::Part& src = **opened;
      st = xlsx::ParseStream([&](char* buf, size_t n) { return src.Read(buf, n); }, part, r, engine);
    }
    if (!st.ok()) return state.SkipWithError(st.error().c_str());
    benchmark::DoNotOptimize(r.textBytes);
  }
  // Both modes count inflated bytes, not compressed ones, so their rates can be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inflated.size()));
}

// Opening the workbook is inside the timed loop, so it is part of the measured time. The "rows"
// counter is set, not added to, and so shows the rows of one pass.
void ForEachRowBench(benchmark::State& state) {
  for (auto _ : state) {
    auto wb = xlsx::Workbook::Open(g_bytes);
    if (!wb.ok()) return state.SkipWithError(wb.error().c_str());
    int64_t rows = 0;
    base::Status st = (*wb)->Sheet(0).ForEachRow([&](const xlsx::Row&) {
      ++rows;
      return true;
    });
    if (!st.ok()) return state.SkipWithError(st.error().c_str());
    state.counters["rows"] = static_cast<double>(rows);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A flag in the first place means that the workbook path was left out.
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s workbook.xlsx [benchmark flags]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  g_bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (g_bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  // Takes the path out of the arguments, so that the benchmark library sees only its own flags:
  // "prog book.xlsx --x" becomes "prog --x".
  argv[1] = argv[0];
  ++argv;
  --argc;
  const std::string parts[][2] = {{"sheet", "xl/worksheets/sheet1.xml"}, {"sst", "xl/sharedStrings.xml"}};
  for (const auto& [label, part] : parts) {
    // Two parts, two sources and two engines make eight benchmarks, with names such as
    // Parse/sheet/zip/expat for the filter to select.
    for (bool mem : {false, true}) {
      for (auto [engine, ename] :
           {std::pair{xlsx::XmlEngine::kExpat, "expat"}, std::pair{xlsx::XmlEngine::kAuto, "scan"}}) {
        std::string name = std::string("Parse/") + label + "/" + (mem ? "mem" : "zip") + "/" + ename;
        benchmark::RegisterBenchmark(name.c_str(), ParsePartBench, part, engine, mem)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RegisterBenchmark("ForEachRow/sheet/scan", ForEachRowBench)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
