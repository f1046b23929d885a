// Decoding a large intent answer from bytes and printing it indented, as
// intents get does, and writing it compact, as intents submit does: the
// compact form (what the program uses) and the tree of values (the reference
// it replaced) side by side, each decoding a body it shares, as an answer's.

#include <benchmark/benchmark.h>

#include <memory>

#include "api/types/json_form.hpp"
#include "json_document.hpp"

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

}  // namespace
