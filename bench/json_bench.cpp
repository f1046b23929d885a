// Decoding a large intent answer from bytes and printing it indented, as
// intents get does, and writing it compact, as intents submit does: the
// compact form (what the program uses) and the tree of values (the reference
// it replaced) side by side, each decoding a body it shares, as an answer's;
// and writing doubles alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/types/json_form.hpp"
#include "json_document.hpp"
#include "platform/json/number_format.hpp"

namespace {

using api::types::BaseSignedMessage;
using api::types::ReadOptions;
using platform::json::Input;
using Form = platform::json::Reader::Form;

constexpr std::size_t kDocumentBytes = 50 * 1000 * 1000;

const std::shared_ptr<const std::string>& document() {
  static const auto doc =
      std::make_shared<const std::string>(bench::large_signed_message(kDocumentBytes));
  return doc;
}

// Writes the message as the program prints an answer: through a buffer of
// `chunk` bytes handed to a sink (here one that only counts), so that no
// output larger than that is ever held.
std::size_t write_in_chunks(const BaseSignedMessage& message, std::string_view unit,
                            std::size_t chunk = std::size_t{1} << 16) {
  std::string buffer;
  buffer.reserve(chunk + chunk / 2);
  platform::json::Writer writer(buffer, unit);
  std::size_t written = 0;
  writer.set_sink([&](std::string_view piece) { written += piece.size(); }, chunk);
  api::types::write(writer, message);
  writer.flush();
  return written;
}

BaseSignedMessage decode(Form form) {
  auto message = api::types::deserialize<BaseSignedMessage>(*document(), Input::Bytes,
                                                            ReadOptions{document(), form});
  if (!message) {
    std::abort();
  }
  return std::move(*message);
}

Form form_of(const benchmark::State& state) {
  return state.range(0) == 0 ? Form::Compact : Form::Tree;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document()->size()));
  state.SetLabel(form_of(state) == Form::Compact ? "compact" : "tree");
}

void BM_DecodeBytesAndWriteIndented(benchmark::State& state) {
  document();  // made before the clock runs
  for (auto _ : state) {
    const BaseSignedMessage message = decode(form_of(state));
    benchmark::DoNotOptimize(write_in_chunks(message, "  "));
  }
  set_bytes(state);
}
BENCHMARK(BM_DecodeBytesAndWriteIndented)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DecodeBytes(benchmark::State& state) {
  document();
  for (auto _ : state) {
    BaseSignedMessage message = decode(form_of(state));
    benchmark::DoNotOptimize(message);
  }
  set_bytes(state);
}
BENCHMARK(BM_DecodeBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteIndented(benchmark::State& state) {
  const BaseSignedMessage message = decode(form_of(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_in_chunks(message, "  "));
  }
  set_bytes(state);
}
BENCHMARK(BM_WriteIndented)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCompact(benchmark::State& state) {
  const BaseSignedMessage message = decode(form_of(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_in_chunks(message, ""));
  }
  set_bytes(state);
}
BENCHMARK(BM_WriteCompact)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Doubles alone, as the writer lays them out: the digits' cost, which the
// documents above dilute. Arg 0: any bit pattern (mostly 16 or 17 digits);
// 1: short decimals as services send them (0.123456, 1234.56, 1.23456e+22).
std::vector<double> doubles(std::int64_t kind) {
  std::mt19937_64 random(7);
  std::vector<double> values;
  while (values.size() < 4096) {
    double d = 0;
    if (kind == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isfinite(d)) {
        continue;
      }
    } else {
      const auto n = static_cast<double>(random() % 1000000);
      d = values.size() % 3 == 0 ? n / 1e6 : values.size() % 3 == 1 ? n / 100 : n * 1e17;
    }
    values.push_back(d);
  }
  return values;
}

void BM_WriteDoubles(benchmark::State& state) {
  const std::vector<double> values = doubles(state.range(0));
  char buffer[platform::json::kMaxDoubleText];
  for (auto _ : state) {
    for (const double d : values) {
      benchmark::DoNotOptimize(platform::json::write_double(buffer, d));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
  state.SetLabel(state.range(0) == 0 ? "any bits" : "short decimals");
}
BENCHMARK(BM_WriteDoubles)->Arg(0)->Arg(1);

}  // namespace
