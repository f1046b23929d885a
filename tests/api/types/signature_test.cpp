#include <gtest/gtest.h>

#include <string>

#include "api/types/json_form.hpp"

namespace {

using namespace api::types;
using platform::json::Input;

constexpr std::string_view kPayload = R"({"attrs":{"fields":{}},"id":"i","template_id":"t"})";
constexpr std::string_view kEd25519 = R"({"Ed25519":{"pub_key":"pk","signature":"s"}})";

std::string message_with(std::string_view signature) {
  return R"({"payload":)" + std::string(kPayload) + R"(,"signature":)" + std::string(signature) +
         "}";
}

std::string outcome(std::string_view document) {
  const auto value = deserialize<BaseSignedMessage>(document, Input::Bytes);
  return value ? serialize(*value) : value.error().display();
}

// Where a signature stands in message_with(): the column before its first byte.
const std::size_t kAt = message_with("").size() - 1;

std::string at(std::size_t offset) {
  return " at line 1 column " + std::to_string(kAt + offset);
}

TEST(Signature, EachSchemeReadInAnyOrderAndWrittenInKeyOrder) {
  const struct {
    std::string_view signature;
    std::string_view written;
  } cases[] = {
      {R"( { "Ed25519" : { "signature" : "s" , "pub_key" : "pk" } } )",
       R"({"Ed25519":{"pub_key":"pk","signature":"s"}})"},
      {R"({"Passkey":{"signature":"s","pub_key":"p","client_data":"c","authenticator_data":"a",)"
       R"("extra":[1]}})",
       R"({"Passkey":{"authenticator_data":"a","client_data":"c","pub_key":"p","signature":"s"}})"},
      {R"({"Multisig":{"signatures":[],"pub_key":{"threshold":2,"signers":{"b":1,"a":{}}}}})",
       R"({"Multisig":{"pub_key":{"signers":{"a":{},"b":1},"threshold":2},"signatures":[]}})"},
      {R"({"\u0045d25519":{"pub_key":"pk","signature":"s"}})", kEd25519},
      {R"({"Multisig":[{"signers":{},"threshold":1},[{"Ed25519":["k","s"]}]]})",
       R"({"Multisig":{"pub_key":{"signers":{},"threshold":1},"signatures":[)"
       R"({"Ed25519":{"pub_key":"k","signature":"s"}}]}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(message_with(c.signature)), message_with(c.written)) << c.signature;
  }
}

TEST(Signature, FailuresWhereASignatureIsDue) {
  const std::string unknown_ed =
      "unknown variant `ed25519`, expected one of `Ed25519`, `Passkey`, `Multisig`";
  const struct {
    std::string signature;
    std::string expected;
  } cases[] = {
      {"{}", "expected value" + at(2)},
      {"null", "expected value" + at(1)},
      {"5", "expected value" + at(1)},
      {R"([{"Ed25519":{}}])", "expected value" + at(1)},
      {R"("Ed25519")", "invalid type: unit variant, expected newtype variant" + at(10)},
      {R"("Ed25519" )", "invalid type: unit variant, expected newtype variant" + at(11)},
      {R"("ed25519")", unknown_ed + at(9)},
      {R"({"ed25519":{}})", unknown_ed + at(10)},
      {R"({5:{}})", "invalid type: integer `5`, expected variant identifier" + at(2)},
      {R"({ []})", "invalid type: sequence, expected variant identifier" + at(2)},
      {R"({"Ed25519" {}})", "expected `:`" + at(12)},
      {R"({"Ed25519":{"pub_key":"pk","signature":"s"},"Passkey":{}})", "expected value" + at(43)},
      {R"({"Ed25519":{"pub_key":"pk","signature":"s"}  ,"Passkey":5})", "expected value" + at(45)},
      {R"({"Ed25519":{"Pub_key":"pk","signature":"s"}})", "missing field `pub_key`" + at(43)},
      {R"({"Ed25519":{"pub_key":"pk","signature":"s","signature":1}})",
       "duplicate field `signature`" + at(54)},
      {R"({"Multisig":{"pub_key":{"signers":{},"threshold":1},"signatures":null}})",
       "invalid type: null, expected a sequence" + at(69)},
      {R"({"Multisig":{"pub_key":{"signers":{},"threshold":1},"signatures":["Multisig"]}})",
       "invalid type: unit variant, expected newtype variant" + at(77)},
      {R"({"Multisig":{"pub_key":{"signers":{},"threshold":1},"signatures":["Multisig", {}]}})",
       "invalid type: unit variant, expected newtype variant" + at(78)},
      {R"({"Multisig":{"pub_key":{"signers":{},"threshold":1},"signatures":[{}, ]}})",
       "expected value" + at(68)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(message_with(c.signature)), c.expected) << c.signature;
  }
}

TEST(Signature, TruncatedSignatures) {
  const std::string head = message_with("");
  const std::string prefix = head.substr(0, head.size() - 1);
  const struct {
    std::string_view rest;
    std::string_view expected;
  } cases[] = {
      {"", "EOF while parsing a value"},
      {"{", "EOF while parsing a value"},
      {R"({"Ed25519")", "EOF while parsing an object"},
      {R"({"Ed25519":{"pub_key":"pk","signature":"s"})", "EOF while parsing an object"},
      {R"({"Ed25519":{"pub_key":"pk","signature":"s"} )", "EOF while parsing an object"},
  };
  for (const auto& c : cases) {
    const std::string document = prefix + std::string(c.rest);
    EXPECT_EQ(outcome(document),
              std::string(c.expected) + " at line 1 column " + std::to_string(document.size()))
        << c.rest;
  }
}

TEST(Signature, MessageReportsMissingKeysInOrder) {
  EXPECT_EQ(outcome(R"({"x":1})"), "missing field `payload` at line 1 column 7");
  EXPECT_EQ(outcome(R"({"payload":)" + std::string(kPayload) + "}"),
            "missing field `signature` at line 1 column 62");
}

TEST(Signature, TopLevelBareNameHasNoPosition) {
  const auto result = deserialize<Signature>(R"("Passkey")", Input::Text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(serialize(*deserialize<Signature>(kEd25519, Input::Text)), kEd25519);
}

// A chain of `levels` multisig signatures, the innermost holding one Ed25519.
std::string multisig_chain(int levels) {
  std::string s = std::string(kEd25519);
  for (int i = 0; i < levels; ++i) {
    s = R"({"Multisig":{"pub_key":{"signers":{"k":"v"},"threshold":1},"signatures":[)" + s + "]}}";
  }
  return s;
}

TEST(Signature, FortyOneNestedMultisigLevelsButNotFortyTwo) {
  const std::string ok = message_with(multisig_chain(41));
  const auto read = deserialize<BaseSignedMessage>(ok, Input::Bytes);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(serialize(*read), ok);
  const auto again = deserialize<BaseSignedMessage>(serialize(*read, "  "), Input::Text);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *read);

  const std::string too_deep = message_with(multisig_chain(42));
  const auto failed = deserialize<BaseSignedMessage>(too_deep, Input::Bytes);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "recursion limit exceeded");
  // The 42nd level's `signers` object is the bracket that fails.
  std::size_t pos = 0;
  for (int i = 0; i < 42; ++i) {
    pos = too_deep.find(R"("signers":{)", pos) + 1;
  }
  EXPECT_EQ(failed.error().column, pos - 1 + std::string_view(R"("signers":{)").size());
}

TEST(Signature, IndentedLayout) {
  BaseSignedMessage message;
  message.payload.id = "i";
  message.payload.template_id = "t";
  MultisigScheme multisig;
  multisig.pub_key.threshold = 1;
  multisig.signatures.push_back(Signature{Ed25519Scheme{"pk", "s"}});
  multisig.signatures.push_back(Signature{MultisigScheme{}});
  message.signature.scheme = std::move(multisig);
  EXPECT_EQ(serialize(message, "  "),
            "{\n"
            "  \"payload\": {\n"
            "    \"attrs\": {\n"
            "      \"fields\": {}\n"
            "    },\n"
            "    \"id\": \"i\",\n"
            "    \"template_id\": \"t\"\n"
            "  },\n"
            "  \"signature\": {\n"
            "    \"Multisig\": {\n"
            "      \"pub_key\": {\n"
            "        \"signers\": {},\n"
            "        \"threshold\": 1\n"
            "      },\n"
            "      \"signatures\": [\n"
            "        {\n"
            "          \"Ed25519\": {\n"
            "            \"pub_key\": \"pk\",\n"
            "            \"signature\": \"s\"\n"
            "          }\n"
            "        },\n"
            "        {\n"
            "          \"Multisig\": {\n"
            "            \"pub_key\": {\n"
            "              \"signers\": {},\n"
            "              \"threshold\": 0\n"
            "            },\n"
            "            \"signatures\": []\n"
            "          }\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
}

}  // namespace
