// json_driver [--tree] FILE: decodes FILE from bytes as a BaseSignedMessage
// and prints it indented by two spaces to standard output, as intents get
// prints an answer; exit status 1 on a decoding failure. --tree instead reads
// FILE as one free value into the reference tree of values
// (tests/support/json_reference) and prints that.
// json_driver --generate FILE BYTES: writes the benchmark document.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "api/types/json_form.hpp"
#include "json_document.hpp"
#include "support/json_reference/tree_reader.hpp"
#include "support/json_reference/tree_writer.hpp"

namespace {

bool write_all(std::FILE* f, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Prints what `write` writes, indented, to standard output in chunks, as the
// program prints an answer; the exit status.
template <class Write>
int print(Write write) {
  std::string buffer;
  buffer.reserve(1 << 17);
  platform::json::Writer writer(buffer, "  ");
  bool ok = true;
  writer.set_sink([&](std::string_view chunk) { ok = ok && write_all(stdout, chunk); }, 1 << 16);
  write(writer);
  buffer += '\n';
  writer.flush();
  return ok && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--generate") {
    const std::string doc = bench::large_signed_message(std::strtoull(argv[3], nullptr, 10));
    std::ofstream(argv[2], std::ios::binary) << doc;
    return 0;
  }
  const bool tree = argc == 3 && std::string_view(argv[1]) == "--tree";
  if (argc != 2 && !tree) {
    std::fputs("usage: json_driver [--tree] FILE | json_driver --generate FILE BYTES\n", stderr);
    return 2;
  }
  auto input = std::make_shared<std::string>();
  {
    std::ifstream in(argv[argc - 1], std::ios::binary | std::ios::ate);
    input->resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(input->data(), static_cast<std::streamsize>(input->size()));
  }
  if (tree) {
    const auto value = reference::json::parse(*input, platform::json::Input::Bytes);
    if (!value) {
      std::fprintf(stderr, "error: %s\n", value.error().display().c_str());
      return 1;
    }
    return print([&](platform::json::Writer& writer) { reference::json::write(writer, *value); });
  }
  const auto message = api::types::deserialize<api::types::BaseSignedMessage>(
      *input, platform::json::Input::Bytes, api::types::ReadOptions{input});
  if (!message) {
    std::fprintf(stderr, "error: %s\n", message.error().display().c_str());
    return 1;
  }
  return print([&](platform::json::Writer& writer) { api::types::write(writer, *message); });
}
