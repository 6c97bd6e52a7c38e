// SPDX-License-Identifier: MIT
// Google Benchmark of the per-preset work: the band mapping, the report figures, and the
// formatting of one preset's report and section.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/report.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "preset/target_eq_file.h"

namespace {

// A handful of presets with levels all over the byte range, cycled through.
std::array<PresetLevels, 8> sample_levels() {
  std::array<PresetLevels, 8> samples{};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
      samples[k][entry] = static_cast<std::int8_t>((k * 37 + entry * 11) % 64);
    }
  }
  return samples;
}

const std::array<PresetLevels, 8> kSamples = sample_levels();

void map_bands_benchmark(benchmark::State& state) {
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map_bands(kSamples[k++ % kSamples.size()]));
  }
}
BENCHMARK(map_bands_benchmark);

void level_to_db_benchmark(benchmark::State& state) {
  std::int8_t level = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(level_to_db(level));
    level = static_cast<std::int8_t>((level + 1) & 63);
  }
}
BENCHMARK(level_to_db_benchmark);

void report_benchmark(benchmark::State& state) {
  std::array<char, kHeadingRoom + kTablesRoom> report{};
  const TargetGains gains = map_bands(kSamples[0]);
  for (auto _ : state) {
    char* out = put_heading(report.data(), "Benchmark preset", Display::plain);
    out = put_tables(out, kSamples[0], gains);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(report_benchmark);

// Sections go to /dev/null, so the cost of the appending writes is included.
void section_benchmark(benchmark::State& state) {
  static TargetStream target;
  static LibraryStream library;  // another file than the target, for the check of the target
  if (!open_library(library, "/proc/self/exe") ||
      open_target(target, "/dev/null", library) != TargetOpening::opened) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  const TargetGains gains = map_bands(kSamples[1]);
  for (auto _ : state) {
    write_section_header(target, "Benchmark preset");
    write_preset_body(target, gains);
  }
  close_target(target);
  close_library(library);
}
BENCHMARK(section_benchmark);

}  // namespace

BENCHMARK_MAIN();
