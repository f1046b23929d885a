// Decoding a large intent answer from bytes and printing it indented, as
// intents get does, and writing it compact, as intents submit does: the
// compact form (what the program uses: the wire type with its free-form
// objects indexing a body it shares, as an answer's) and the reference tree
// of values (tests/support/json_reference: the whole answer read as one free
// value) side by side, both written through the program's writer; and
// writing doubles alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "api/types/json_form.hpp"
#include "json_document.hpp"
#include "platform/json/number_format.hpp"
#include "support/json_reference/tree_reader.hpp"
#include "support/json_reference/tree_writer.hpp"

namespace {

using api::types::BaseSignedMessage;
using api::types::ReadOptions;
using platform::json::Input;

constexpr std::size_t kDocumentBytes = 50 * 1000 * 1000;

const std::shared_ptr<const std::string>& document() {
  static const auto doc =
      std::make_shared<const std::string>(bench::large_signed_message(kDocumentBytes));
  return doc;
}

enum class Form { Compact, Tree };

// The answer as one form decodes it: the wire type, or the tree.
struct Decoded {
  std::optional<BaseSignedMessage> message;
  std::optional<reference::json::Value> tree;
};

// Writes the answer as the program prints one: through a buffer of `chunk`
// bytes handed to a sink (here one that only counts), so that no output
// larger than that is ever held.
std::size_t write_in_chunks(const Decoded& decoded, std::string_view unit,
                            std::size_t chunk = std::size_t{1} << 16) {
  std::string buffer;
  buffer.reserve(chunk + chunk / 2);
  platform::json::Writer writer(buffer, unit);
  std::size_t written = 0;
  writer.set_sink([&](std::string_view piece) { written += piece.size(); }, chunk);
  if (decoded.message) {
    api::types::write(writer, *decoded.message);
  } else {
    reference::json::write(writer, *decoded.tree);
  }
  writer.flush();
  return written;
}

Decoded decode(Form form) {
  Decoded decoded;
  if (form == Form::Compact) {
    auto message = api::types::deserialize<BaseSignedMessage>(*document(), Input::Bytes,
                                                              ReadOptions{document()});
    if (!message) {
      std::abort();
    }
    decoded.message = std::move(*message);
  } else {
    auto tree = reference::json::parse(*document(), Input::Bytes);
    if (!tree) {
      std::abort();
    }
    decoded.tree = std::move(*tree);
  }
  return decoded;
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
    const Decoded decoded = decode(form_of(state));
    benchmark::DoNotOptimize(write_in_chunks(decoded, "  "));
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
    Decoded decoded = decode(form_of(state));
    benchmark::DoNotOptimize(decoded);
  }
  set_bytes(state);
}
BENCHMARK(BM_DecodeBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteIndented(benchmark::State& state) {
  const Decoded decoded = decode(form_of(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_in_chunks(decoded, "  "));
  }
  set_bytes(state);
}
BENCHMARK(BM_WriteIndented)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCompact(benchmark::State& state) {
  const Decoded decoded = decode(form_of(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_in_chunks(decoded, ""));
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
