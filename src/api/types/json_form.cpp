/*
 * Reads and writes the API's wire types as JSON. Each record type has a Record specialization that
 * holds its error texts and a table of field descriptors, each pairing a key with read and write
 * functions for one member. read_record accepts either an object, with keys in any order, or an
 * array, with values in table order, and walks the table. write_record always emits an object in
 * table order. Signatures are a tagged variant: an object whose one key names the scheme. The
 * public templates dispatch through read_any and write_any and are explicitly instantiated at the
 * end for thirteen types.
 */
#include "api/types/json_form.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "platform/json/document.hpp"
#include "platform/json/reader.hpp"

namespace api::types {

namespace {

using platform::json::Reader;
using platform::json::Writer;
namespace msg = platform::json::msg;

// Expected texts of the field types, as "invalid type" messages name them.
constexpr std::string_view kString = "a string";
constexpr std::string_view kMap = "a map";
constexpr std::string_view kI64 = "i64";
constexpr std::string_view kSequence = "a sequence";
// Named in the invalid-type error when a signature's scheme slot holds something other than a
// string.
constexpr std::string_view kVariantIdentifier = "variant identifier";

// Plain function pointers let the tables be constexpr arrays; the captureless lambdas in the
// makers below convert to them.
template <class T>
struct Field {
  std::string_view key;
  bool (*read)(Reader&, T&);
  void (*write)(Writer&, const T&);
};

// A record's texts and fields, in declaration order.
template <class T>
struct Record;

// Declared ahead because descriptor lambdas call these before their definitions. The reads also
// recurse: read_signature reaches read_record of MultisigScheme, which calls read_signatures
// again.
template <class T>
bool read_record(Reader& reader, T& out);
template <class T>
void write_record(Writer& writer, const T& value);
bool read_signature(Reader& reader, Signature& out);
void write_signature(Writer& writer, const Signature& signature);
bool read_signatures(Reader& reader, std::vector<Signature>& out);
void write_signatures(Writer& writer, const std::vector<Signature>& signatures);

// The record type that a pointer to member belongs to.
template <class M>
struct OwnerOf;
// Picks the class out of a pointer-to-data-member type. For example, &Intent::id has type
// std::string Intent::*, which gives Intent.
template <class T, class F>
struct OwnerOf<F T::*> {
  using type = T;
};
template <auto M>
using Owner = typename OwnerOf<decltype(M)>::type;

// Field descriptors, one maker per field type.
template <auto M>
constexpr Field<Owner<M>> text_field(std::string_view key) {
  using T = Owner<M>;
  // The member pointer is a template argument, not a capture. Each field therefore gets its own
  // pair of captureless functions.
  return {key, [](Reader& r, T& v) { return r.text(v.*M, kString); },
          [](Writer& w, const T& v) { w.string(v.*M); }};
}

template <auto M>
constexpr Field<Owner<M>> map_field(std::string_view key) {
  using T = Owner<M>;
  // Free-form objects go through the platform's read_free_object, with "a map" as the expected
  // text for a wrong type.
  return {key, [](Reader& r, T& v) { return platform::json::read_free_object(r, v.*M, kMap); },
          [](Writer& w, const T& v) { w.free_object(v.*M); }};
}

template <auto M>
constexpr Field<Owner<M>> record_field(std::string_view key) {
  using T = Owner<M>;
  return {key, [](Reader& r, T& v) { return read_record(r, v.*M); },
          [](Writer& w, const T& v) { write_record(w, v.*M); }};
}

template <>
struct Record<InputMap> {
  // expected names the type in invalid-type errors when the value is neither an object nor an
  // array. length completes the short-array message, and its count has to match fields.size().
  static constexpr std::string_view expected = "struct InputMap";
  static constexpr std::string_view length = "struct InputMap with 1 element";
  static constexpr std::array fields{map_field<&InputMap::fields>("fields")};
};

template <>
struct Record<Intent> {
  static constexpr std::string_view expected = "struct Intent";
  static constexpr std::string_view length = "struct Intent with 3 elements";
  // The array form reads values in this order and write_record writes keys in it, so reordering
  // the entries changes both.
  static constexpr std::array fields{record_field<&Intent::attrs>("attrs"),
                                     text_field<&Intent::id>("id"),
                                     text_field<&Intent::template_id>("template_id")};
};

template <>
struct Record<Proposal> {
  static constexpr std::string_view expected = "struct Proposal";
  static constexpr std::string_view length = "struct Proposal with 2 elements";
  static constexpr std::array fields{text_field<&Proposal::intent_id>("intent_id"),
                                     text_field<&Proposal::url>("url")};
};

template <>
struct Record<MultisigPubKey> {
  static constexpr std::string_view expected = "struct MultisigPubKey";
  static constexpr std::string_view length = "struct MultisigPubKey with 2 elements";
  // No maker exists for integers, so the threshold descriptor is written out in full: it is read
  // as i64 and written as a signed integer.
  static constexpr std::array fields{
      map_field<&MultisigPubKey::signers>("signers"),
      Field<MultisigPubKey>{
          "threshold", [](Reader& r, MultisigPubKey& v) { return r.i64(v.threshold, kI64); },
          [](Writer& w, const MultisigPubKey& v) { w.signed_integer(v.threshold); }}};
};

template <>
struct Record<ErrorResponse> {
  static constexpr std::string_view expected = "struct ErrorResponse";
  static constexpr std::string_view length = "struct ErrorResponse with 1 element";
  static constexpr std::array fields{text_field<&ErrorResponse::message>("message")};
};

template <>
struct Record<RuntimeConfigResponse> {
  static constexpr std::string_view expected = "struct RuntimeConfigResponse";
  static constexpr std::string_view length = "struct RuntimeConfigResponse with 1 element";
  static constexpr std::array fields{
      text_field<&RuntimeConfigResponse::evidence_extractor_url>("evidence_extractor_url")};
};

template <>
struct Record<CreateTemplateResponse> {
  static constexpr std::string_view expected = "struct CreateTemplateResponse";
  static constexpr std::string_view length = "struct CreateTemplateResponse with 1 element";
  static constexpr std::array fields{
      text_field<&CreateTemplateResponse::template_id>("template_id")};
};

template <>
struct Record<UpdateRuntimeConfigRequest> {
  static constexpr std::string_view expected = "struct UpdateRuntimeConfigRequest";
  static constexpr std::string_view length = "struct UpdateRuntimeConfigRequest with 1 element";
  static constexpr std::array fields{
      text_field<&UpdateRuntimeConfigRequest::evidence_extractor_url>("evidence_extractor_url")};
};

template <>
struct Record<Ed25519Scheme> {
  static constexpr std::string_view expected = "struct Ed25519Scheme";
  static constexpr std::string_view length = "struct Ed25519Scheme with 2 elements";
  static constexpr std::array fields{text_field<&Ed25519Scheme::pub_key>("pub_key"),
                                     text_field<&Ed25519Scheme::signature>("signature")};
};

template <>
struct Record<PasskeyScheme> {
  static constexpr std::string_view expected = "struct PasskeyScheme";
  static constexpr std::string_view length = "struct PasskeyScheme with 4 elements";
  static constexpr std::array fields{
      text_field<&PasskeyScheme::authenticator_data>("authenticator_data"),
      text_field<&PasskeyScheme::client_data>("client_data"),
      text_field<&PasskeyScheme::pub_key>("pub_key"),
      text_field<&PasskeyScheme::signature>("signature")};
};

template <>
struct Record<MultisigScheme> {
  static constexpr std::string_view expected = "struct MultisigScheme";
  static constexpr std::string_view length = "struct MultisigScheme with 2 elements";
  // The signatures list goes through read_signatures, so a multisig signature can contain further
  // signatures, multisig ones included.
  static constexpr std::array fields{
      record_field<&MultisigScheme::pub_key>("pub_key"),
      Field<MultisigScheme>{
          "signatures",
          [](Reader& r, MultisigScheme& v) { return read_signatures(r, v.signatures); },
          [](Writer& w, const MultisigScheme& v) { write_signatures(w, v.signatures); }}};
};

template <>
struct Record<BaseSignedMessage> {
  static constexpr std::string_view expected = "struct BaseSignedMessage";
  static constexpr std::string_view length = "struct BaseSignedMessage with 2 elements";
  static constexpr std::array fields{
      record_field<&BaseSignedMessage::payload>("payload"),
      Field<BaseSignedMessage>{
          "signature",
          [](Reader& r, BaseSignedMessage& v) { return read_signature(r, v.signature); },
          [](Writer& w, const BaseSignedMessage& v) { write_signature(w, v.signature); }}};
};

// The object form: members in any order, declared keys at most once,
// undeclared keys skipped, every declared key required.
template <class T>
bool read_members(Reader& reader, T& out) {
  constexpr auto& fields = Record<T>::fields;
  // One flag per declared key, all false from value-initialization; they catch duplicates and, at
  // the end, absent keys.
  std::array<bool, fields.size()> seen{};
  bool first = true;
  for (;;) {
    // Step is Next for another member, End at the closing brace, and Fail on malformed input.
    const Reader::Step step = reader.object_next(first);
    if (step == Reader::Step::Fail) {
      return false;
    }
    if (step == Reader::Step::End) {
      break;
    }
    std::string_view key;
    if (!reader.string(key)) {
      return false;
    }
    std::size_t index = 0;
    // A linear search over the table, which has at most four entries.
    while (index < fields.size() && fields[index].key != key) {
      ++index;
    }
    // For an unknown key, the colon and value are consumed and dropped. For example,
    // {"message":"x","code":5} reads as an ErrorResponse with message "x". Repeated unknown keys
    // are not checked.
    if (index == fields.size()) {
      if (!reader.object_colon() || !reader.skip()) {
        return false;
      }
      continue;
    }
    // A repeated declared key fails at once, before its second value is read.
    if (seen[index]) {
      return reader.fail_custom("duplicate field `" + std::string(fields[index].key) + "`");
    }
    seen[index] = true;
    if (!reader.object_colon() || !fields[index].read(reader, out)) {
      return false;
    }
  }
  // Runs only after the closing brace. The first absent key in table order is reported, so
  // {"url":"u"} read as a Proposal fails with missing field `intent_id`.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i]) {
      return reader.fail_custom("missing field `" + std::string(fields[i].key) + "`");
    }
  }
  return true;
}

// The array form: the field values in declaration order, without keys.
template <class T>
bool read_elements(Reader& reader, T& out) {
  constexpr auto& fields = Record<T>::fields;
  bool first = true;
  // Exactly fields.size() values are read; anything after them is left for end_array in
  // read_record.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Reader::Step step = reader.array_next(first);
    if (step == Reader::Step::Fail) {
      return false;
    }
    if (step == Reader::Step::End) {
      // i counts the values already read. For example, ["a"] read as a Proposal gives "invalid
      // length 1, expected struct Proposal with 2 elements".
      return reader.fail_custom("invalid length " + std::to_string(i) + ", expected " +
                                std::string(Record<T>::length));
    }
    if (!fields[i].read(reader, out)) {
      return false;
    }
  }
  return true;
}

template <class T>
bool read_record(Reader& reader, T& out) {
  // A negative result means the input ended before any value.
  const int c = reader.peek_ws();
  bool ok;
  if (c < 0) {
    return reader.fail_next(msg::kEofValue);
  }
  if (c == '{' || c == '[') {
    // enter runs before bump, so when it refuses, the opening bracket is left unconsumed.
    if (!reader.enter()) {
      return false;
    }
    reader.bump();
    ok = c == '{' ? read_members(reader, out) : read_elements(reader, out);
    reader.leave();
    // The closing step runs even after a failure: a failure without position
    // takes the position it reaches. The first failure wins.
    const bool closed = c == '{' ? reader.end_object(ok) : reader.end_array(ok);
    ok = ok && closed;
  } else {
    // A string, number or other scalar here is an invalid-type error that names the record.
    ok = reader.invalid_type(Record<T>::expected);
  }
  if (!ok) {
    reader.fix_position();
  }
  return ok;
}

template <class T>
void write_record(Writer& writer, const T& value) {
  // Output always takes the object form, whichever form was read.
  writer.begin_object();
  for (const auto& field : Record<T>::fields) {
    writer.key(field.key);
    field.write(writer, value);
  }
  writer.end_object();
}

// ------------------------------------------------------------- signatures

constexpr std::array<std::string_view, 3> kSchemeNames = {"Ed25519", "Passkey", "Multisig"};
// Reported when a signature is a bare scheme name with no record.
constexpr std::string_view kUnitVariant = "invalid type: unit variant, expected newtype variant";

// A scheme name: a JSON string naming one of the three schemes.
bool read_scheme_name(Reader& reader, std::size_t& index) {
  const int c = reader.peek_ws();
  if (c < 0) {
    return reader.fail_next(msg::kEofValue);
  }
  if (c != '"') {
    // Any non-string in the scheme slot, such as {"1":...} read via a number, fails here; end of
    // input fails first with the end-of-value message.
    return reader.invalid_type(kVariantIdentifier);
  }
  reader.bump();
  std::string_view name;
  if (!reader.string(name)) {
    return false;
  }
  // On a match, index is left at that position; read_scheme and write_signature depend on
  // kSchemeNames listing the names in the variant's alternative order.
  for (index = 0; index < kSchemeNames.size(); ++index) {
    if (kSchemeNames[index] == name) {
      return true;
    }
  }
  // Lists every accepted name in order, e.g. unknown variant `X`, expected one of `Ed25519`,
  // `Passkey`, `Multisig`.
  std::string message = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < kSchemeNames.size(); ++i) {
    message += i == 0 ? "`" : ", `";
    message += kSchemeNames[i];
    message += '`';
  }
  // The result of fail_custom is not used. fix_position then gives the custom failure a position,
  // as read_record does on its failure path.
  reader.fail_custom(std::move(message));
  reader.fix_position();
  return false;
}

// Index 0 is Ed25519, 1 is Passkey, and any other value is Multisig; read_scheme_name only yields
// 0 to 2. The scheme is read into a local and moved into out only on success.
bool read_scheme(Reader& reader, std::size_t index, Signature& out) {
  switch (index) {
    case 0: {
      Ed25519Scheme scheme;
      if (!read_record(reader, scheme)) {
        return false;
      }
      out.scheme = std::move(scheme);
      return true;
    }
    case 1: {
      PasskeyScheme scheme;
      if (!read_record(reader, scheme)) {
        return false;
      }
      out.scheme = std::move(scheme);
      return true;
    }
    default: {
      MultisigScheme scheme;
      if (!read_record(reader, scheme)) {
        return false;
      }
      out.scheme = std::move(scheme);
      return true;
    }
  }
}

bool read_signature(Reader& reader, Signature& out) {
  const int c = reader.peek_ws();
  if (c < 0) {
    return reader.fail_next(msg::kEofValue);
  }
  if (c == '"') {
    // A bare scheme name: a scheme without its record. Its failure has no
    // position of its own; the enclosing record or list gives it one.
    std::size_t index;
    if (!read_scheme_name(reader, index)) {
      return false;
    }
    // Even a valid name fails here: "Ed25519" alone carries no record.
    return reader.fail_custom(std::string(kUnitVariant));
  }
  if (c != '{') {
    // A value that is neither a string nor an object fails with the expected-value message rather
    // than an invalid-type one.
    return reader.fail_next(msg::kExpectedValue);
  }
  if (!reader.enter()) {
    return false;
  }
  reader.bump();
  std::size_t index;
  // Short-circuits in order: scheme name, colon, then that scheme's record, so the first failure
  // stops the rest.
  const bool ok =
      read_scheme_name(reader, index) && reader.object_colon() && read_scheme(reader, index, out);
  reader.leave();
  if (!ok) {
    return false;
  }
  // Exactly one key: the object must close here. Both failures point at the
  // last byte consumed, not at the offending one.
  const int after = reader.peek_ws();
  if (after == '}') {
    reader.bump();
    return true;
  }
  // A second key, as in {"Ed25519":{...},"Passkey":{...}}, sees a comma and fails with the
  // expected-value message. Input that ends here fails with the end-of-object message.
  return reader.fail(after < 0 ? msg::kEofObject : msg::kExpectedValue);
}

bool read_signatures(Reader& reader, std::vector<Signature>& out) {
  const int c = reader.peek_ws();
  if (c < 0) {
    return reader.fail_next(msg::kEofValue);
  }
  bool ok;
  if (c == '[') {
    if (!reader.enter()) {
      return false;
    }
    reader.bump();
    ok = true;
    bool first = true;
    for (;;) {
      const Reader::Step step = reader.array_next(first);
      if (step != Reader::Step::Next) {
        // End closes the list normally; Fail stops with ok false.
        ok = step == Reader::Step::End;
        break;
      }
      // Each element is read into a fresh Signature and appended only on success, so earlier
      // elements stay in out when a later one fails.
      Signature signature;
      if (!read_signature(reader, signature)) {
        ok = false;
        break;
      }
      out.push_back(std::move(signature));
    }
    reader.leave();
    // As in read_record, the closing step runs even after a failed element, and the first failure
    // wins.
    const bool closed = reader.end_array(ok);
    ok = ok && closed;
  } else {
    // Anything but an array, including a lone signature object, is an invalid-type error naming "a
    // sequence".
    ok = reader.invalid_type(kSequence);
  }
  if (!ok) {
    reader.fix_position();
  }
  return ok;
}

void write_signature(Writer& writer, const Signature& signature) {
  writer.begin_object();
  // The key is the name at the variant's index. This needs kSchemeNames in the same order as the
  // variant's alternatives: Ed25519Scheme, PasskeyScheme, MultisigScheme.
  writer.key(kSchemeNames[signature.scheme.index()]);
  // Writes the active alternative through its own Record table.
  std::visit([&](const auto& scheme) { write_record(writer, scheme); }, signature.scheme);
  writer.end_object();
}

void write_signatures(Writer& writer, const std::vector<Signature>& signatures) {
  writer.begin_array();
  for (const Signature& signature : signatures) {
    writer.element();
    write_signature(writer, signature);
  }
  writer.end_array();
}

// Uniform entry points for the document functions below.
template <class T>
bool read_any(Reader& reader, T& out) {
  return read_record(reader, out);
}
// Signature has no Record table because it is a variant, so it gets its own reader and writer.
template <>
bool read_any(Reader& reader, Signature& out) {
  return read_signature(reader, out);
}
template <class T>
void write_any(Writer& writer, const T& value) {
  write_record(writer, value);
}
template <>
void write_any(Writer& writer, const Signature& value) {
  write_signature(writer, value);
}

}  // namespace

template <class T>
std::expected<T, platform::json::Error> deserialize(std::string_view document,
                                                    platform::json::Input from) {
  return deserialize<T>(document, from, ReadOptions{});
}

template <class T>
std::expected<T, platform::json::Error> deserialize(std::string_view document,
                                                    platform::json::Input from,
                                                    const ReadOptions& options) {
  // With default options, owner is empty and free-form objects copy their text instead of indexing
  // the document.
  Reader reader(document, from);
  reader.share_input(options.owner);
  T out;
  // The value must be followed by a successful end_document. A failed read skips that check, so
  // the first error is the one returned.
  if (!read_any(reader, out) || !reader.end_document()) {
    return std::unexpected(std::move(reader).error());
  }
  return out;
}

template <class T>
void write(Writer& writer, const T& value) {
  write_any(writer, value);
}

template <class T>
std::string serialize(const T& value) {
  std::string out;
  // A writer without a unit gives the compact layout.
  Writer writer(out);
  write_any(writer, value);
  return out;
}

template <class T>
std::string serialize(const T& value, std::string_view unit) {
  std::string out;
  Writer writer(out, unit);
  write_any(writer, value);
  return out;
}

// The definitions live only in this file, so these explicit instantiations are what other files
// link against. Using deserialize, serialize or write with an unlisted type leaves an undefined
// symbol at link time.
#define ZENDRAL_WIRE_TYPE(T)                                                              \
  template std::expected<T, platform::json::Error> deserialize<T>(std::string_view,       \
                                                                  platform::json::Input); \
  template std::expected<T, platform::json::Error> deserialize<T>(                        \
      std::string_view, platform::json::Input, const ReadOptions&);                       \
  template std::string serialize<T>(const T&);                                            \
  template std::string serialize<T>(const T&, std::string_view);                          \
  template void write<T>(Writer&, const T&);

ZENDRAL_WIRE_TYPE(Intent)
ZENDRAL_WIRE_TYPE(InputMap)
ZENDRAL_WIRE_TYPE(Proposal)
ZENDRAL_WIRE_TYPE(MultisigPubKey)
ZENDRAL_WIRE_TYPE(ErrorResponse)
ZENDRAL_WIRE_TYPE(RuntimeConfigResponse)
ZENDRAL_WIRE_TYPE(CreateTemplateResponse)
ZENDRAL_WIRE_TYPE(UpdateRuntimeConfigRequest)
ZENDRAL_WIRE_TYPE(BaseSignedMessage)
ZENDRAL_WIRE_TYPE(Signature)
ZENDRAL_WIRE_TYPE(Ed25519Scheme)
ZENDRAL_WIRE_TYPE(PasskeyScheme)
ZENDRAL_WIRE_TYPE(MultisigScheme)

#undef ZENDRAL_WIRE_TYPE

}  // namespace api::types
