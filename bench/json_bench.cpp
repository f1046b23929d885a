// Decoding a large intent answer from bytes and printing it indented, as
// intents get does, and writing it compact, as intents submit does.

#include <benchmark/benchmark.h>

#include "api/types/json_form.hpp"
#include "json_document.hpp"

namespace {

using api::types::BaseSignedMessage;
using platform::json::Input;

constexpr std::size_t kDocumentBytes = 50 * 1000 * 1000;

const std::string& document() {
  static const std::string doc = bench::large_signed_message(kDocumentBytes);
  return doc;
}

const BaseSignedMessage& decoded() {
  static const BaseSignedMessage message =
      *api::types::deserialize<BaseSignedMessage>(document(), Input::Bytes);
  return message;
}

void BM_DecodeBytesAndWriteIndented(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto message = api::types::deserialize<BaseSignedMessage>(doc, Input::Bytes);
    if (!message) {
      state.SkipWithError("decoding failed");
      return;
    }
    std::string out = api::types::serialize(*message, "  ");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_DecodeBytesAndWriteIndented)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBytes(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto message = api::types::deserialize<BaseSignedMessage>(doc, Input::Bytes);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_DecodeBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCompact(benchmark::State& state) {
  const BaseSignedMessage& message = decoded();
  for (auto _ : state) {
    std::string out = api::types::serialize(message);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document().size()));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteIndented(benchmark::State& state) {
  const BaseSignedMessage& message = decoded();
  for (auto _ : state) {
    std::string out = api::types::serialize(message, "  ");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document().size()));
}
BENCHMARK(BM_WriteIndented)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
