/*
 * Builds a deterministic compact JSON signed message of at least `target_bytes`: entries are
 * appended to `fields` until the size reaches the target, then a fixed chain of nested signatures
 * closes it. One pseudo-random state feeds every hex string and number, so equal targets give
 * equal bytes.
 */
#pragma once

// A large intent answer for benchmarks: a BaseSignedMessage whose `fields`
// hold many strings, numbers and nested values, signed by a chain of nested
// multisig signatures. Deterministic, compact JSON as a service would send it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

inline std::string large_signed_message(std::size_t target_bytes) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto next = [&] {
    // Linear congruential step; only the high 31 bits (after the shift by 33) are handed out.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  const auto hex = [&](std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      s += kDigits[next() % 16];
    }
    return s;
  };

  std::string out;
  out.reserve(target_bytes + 16384);
  out += R"({"payload":{"attrs":{"fields":{)";
  // The size is checked before each entry, so the output passes the target by up to one entry; a
  // target of 0 leaves `fields` empty.
  for (std::size_t i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) {
      out += ',';
    }
    out += "\"entry_" + std::to_string(1000000 + i) + "\":{";
    out += "\"id\":\"" + hex(32) + "\",";
    out += "\"label\":\"participant " + std::to_string(i) + " of the benchmark set\",";
    out += "\"amount\":" + std::to_string(next() % 100000000) + ",";
    out += "\"delta\":-" + std::to_string(next() % 1000 + 1) + ",";
    out += "\"ratio\":0." + std::to_string(next() % 1000000) + ",";
    // Writes a decimal with exponent, e.g. 123.5e7.
    out += "\"scale\":" + std::to_string(next() % 1000) + ".5e" + std::to_string(next() % 40) + ",";
    out += "\"active\":" + std::string(next() % 2 ? "true" : "false") + ",";
    out += "\"note\":null,";
    out += R"("tags":["alpha","beta","gamma",)" + std::to_string(next() % 100) + "],";
    // The raw literal keeps the JSON escapes for the decoder to undo.
    out += R"("text":"line one\nline \"two\" caf\u00e9 \/ end",)";
    out += R"("nested":{"depth":[1,[2,[3,{"leaf":")" + hex(16) + R"("}]]]}})";
  }
  out += R"(}},"id":"intent-1","template_id":"template-1"},"signature":)";
  // 41 nested multisig levels, the most a message may carry.
  std::string signature =
      R"({"Ed25519":{"pub_key":")" + hex(64) + R"(","signature":")" + hex(128) + R"("}})";
  // Each level wraps the previous signature as the first of a Multisig's two signatures, so
  // nesting deepens by one per pass.
  for (int level = 0; level < 41; ++level) {
    signature = R"({"Multisig":{"pub_key":{"signers":{"a":")" + hex(64) + R"(","b":")" + hex(64) +
                R"("},"threshold":2},"signatures":[)" + signature + "," +
                R"({"Passkey":{"authenticator_data":")" + hex(74) + R"(","client_data":")" +
                hex(120) + R"(","pub_key":")" + hex(66) + R"(","signature":")" + hex(128) +
                R"("}}]}})";
  }
  out += signature;
  out += '}';
  return out;
}

}  // namespace bench
