// bench_sinks FILE [RUNS]: how much the classic report costs over a run that
// only counts its findings. Both check FILE in this process, from memory,
// so that only the passes and the renderer are timed; prints the median
// time of each and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_sequence.h"
#include "render/classic_report.h"

namespace {

// Takes the report and drops it, as a fast device would.
class DiscardingStream : public icaddlint::OutputStream {
 public:
  DiscardingStream() : OutputStream(true) {}

 protected:
  Status sink(const char*, std::size_t, std::string&) override { return Status::kOk; }
};

template <typename Body>
double medianSeconds(int runs, Body body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_sinks FILE [RUNS]\n", stderr);
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  icaddlint::MemoryInputSource source(bytes.str());
  icaddlint::RunSettings settings;
  double counting = medianSeconds(runs, [&] {
    source.rewind();
    icaddlint::CountingSink sink;
    icaddlint::runSource(settings, source, sink, nullptr);
  });
  double classic = medianSeconds(runs, [&] {
    source.rewind();
    DiscardingStream out;
    icaddlint::runClassic(settings, source, out, nullptr);
  });
  std::printf("counting sink  %.3f s\nclassic report %.3f s\nratio          %.3f\n", counting, classic,
              classic / counting);
  return 0;
}
