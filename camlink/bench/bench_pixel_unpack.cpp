// Depth-frame unpacking (Mono12, Mono12Packed, Mono12p) beside memcpy of the same input bytes, at
// 640 x 480 and 1280 x 960. Throughput counts the input bytes; the goal is at least half of memcpy's.
// Run pinned to one core: taskset -c N camlink_bench_pixel_unpack --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frames/pixel_unpack.h"

namespace {

std::vector<uint8_t> Input(size_t bytes) {
  std::vector<uint8_t> in(bytes);
  uint32_t x = 12345;
  for (auto& b : in) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return in;
}

// Without a path named, the widest the processor has (the library's own choice).
void Unpack(benchmark::State& state, uint32_t format, SQAPI::UnpackPath path = SQAPI::UnpackPath::kAvx512,
            bool named = false) {
  SQAPI::LimitUnpackPath(path);
  if (named && SQAPI::ActiveUnpackPath() != path) state.SkipWithError("the processor lacks this path");
  const size_t pixels = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
  const size_t bytes = SQAPI::UnpackedInputBytes(format, pixels);
  const std::vector<uint8_t> in = Input(bytes);
  std::vector<uint16_t> out(pixels);
  for (auto _ : state) {
    if (!SQAPI::UnpackPixels(in.data(), in.size(), format, out.data(), pixels)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// memcpy of the input bytes of format into a buffer of that size.
void Copy(benchmark::State& state, uint32_t format) {
  const size_t pixels = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
  const size_t bytes = SQAPI::UnpackedInputBytes(format, pixels);
  const std::vector<uint8_t> in = Input(bytes);
  std::vector<uint8_t> out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// 160 x 120 fits the first-level caches: the unpacking's own speed, apart from where the bytes lie.
void Sizes(benchmark::internal::Benchmark* b) { b->Args({160, 120})->Args({640, 480})->Args({1280, 960}); }

BENCHMARK_CAPTURE(Unpack, Mono12, SQAPI::kPixelMono12)->Apply(Sizes);
BENCHMARK_CAPTURE(Copy, Mono12, SQAPI::kPixelMono12)->Apply(Sizes);
BENCHMARK_CAPTURE(Unpack, Mono12Packed, SQAPI::kPixelMono12Packed)->Apply(Sizes);
BENCHMARK_CAPTURE(Unpack, Mono12p, SQAPI::kPixelMono12p)->Apply(Sizes);
BENCHMARK_CAPTURE(Copy, Packed, SQAPI::kPixelMono12Packed)->Apply(Sizes);
// The narrower paths, for processors without AVX-512 VBMI (or AVX2, or SSSE3).
BENCHMARK_CAPTURE(Unpack, Mono12PackedAvx2, SQAPI::kPixelMono12Packed, SQAPI::UnpackPath::kAvx2, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Unpack, Mono12PackedSsse3, SQAPI::kPixelMono12Packed, SQAPI::UnpackPath::kSsse3, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Unpack, Mono12PackedScalar, SQAPI::kPixelMono12Packed, SQAPI::UnpackPath::kScalar, true)
    ->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
