/*
 * Checks that a body builder becomes its type through try_from. The error is "no value supplied
 * for FIELD", naming the first unset field in the type's declaration order, not in the order the
 * setters were called. A builder seeded with a whole value counts every field as set, and later
 * setters overwrite single fields.
 */
#include "api/types/builder.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace api::types {
namespace {

using ProposalResult = std::expected<Proposal, std::string>;

TEST(BodyBuilder, ProposalReportsTheFirstMissingFieldInDeclarationOrder) {
  struct Case {
    const char* name;
    builder::Proposal body;
    ProposalResult expected;
  };
  // "url only" still reports intent_id because intent_id is declared first. Empty strings count as
  // supplied values.
  Case cases[] = {
      {"empty", builder::Proposal(), std::unexpected("no value supplied for intent_id")},
      {"url only", builder::Proposal().url("u"),
       std::unexpected("no value supplied for intent_id")},
      {"intent_id only", builder::Proposal().intent_id("i"),
       std::unexpected("no value supplied for url")},
      {"both", builder::Proposal().url("u").intent_id("i"), Proposal{"i", "u"}},
      {"empty texts are values", builder::Proposal().intent_id("").url(""), Proposal{"", ""}},
      {"last call wins", builder::Proposal().intent_id("a").url("u").intent_id("b"),
       Proposal{"b", "u"}},
      {"whole value", builder::Proposal(Proposal{"i", "u"}), Proposal{"i", "u"}},
      {"field after whole value", builder::Proposal(Proposal{"i", "u"}).url("v"),
       Proposal{"i", "v"}},
  };
  // try_from takes the builder by value, so each case moves its builder out of the mutable array.
  for (auto& c : cases) {
    EXPECT_EQ(try_from(std::move(c.body)), c.expected) << c.name;
  }
}

TEST(BodyBuilder, UpdateRuntimeConfigRequestNeedsItsOneField) {
  EXPECT_EQ(try_from(builder::UpdateRuntimeConfigRequest()),
            std::unexpected("no value supplied for evidence_extractor_url"));
  EXPECT_EQ(try_from(builder::UpdateRuntimeConfigRequest().evidence_extractor_url("http://e")),
            UpdateRuntimeConfigRequest{"http://e"});
  EXPECT_EQ(try_from(builder::UpdateRuntimeConfigRequest(UpdateRuntimeConfigRequest{"x"})),
            UpdateRuntimeConfigRequest{"x"});
}

// payload is reported before signature. A complete message passed in whole comes back unchanged.
TEST(BodyBuilder, BaseSignedMessageChecksPayloadFirst) {
  EXPECT_EQ(try_from(builder::BaseSignedMessage()),
            std::unexpected("no value supplied for payload"));

  BaseSignedMessage message{Intent{InputMap{}, "id", "tpl"}, Signature{Ed25519Scheme{"pk", "sig"}}};
  EXPECT_EQ(try_from(builder::BaseSignedMessage(message)), message);
}

}  // namespace
}  // namespace api::types
