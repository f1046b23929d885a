/*
 * Tests how api::types records are read with deserialize and written with serialize, including the
 * exact display text of each read failure. outcome reduces one document to a single string: either
 * the compact rewrite of the value it read or the error text. check runs a list of such cases for
 * one record type. The cases cover object and array forms, the line and column in errors, i64
 * limits, UTF-8 checking for byte input, the nesting limit, key order, and indented output.
 */
#include "api/types/json_form.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/types/debug_form.hpp"
#include "platform/json/document.hpp"

namespace {

using namespace api::types;
using platform::json::Input;

// The compact writing of what was read, or the display text of the failure.
template <class T>
std::string outcome(std::string_view document, Input from = Input::Bytes) {
  const auto value = deserialize<T>(document, from);
  // A success is written back out, so expected success texts are normalized: keys in declaration
  // order, unknown keys dropped, and no white space.
  return value ? serialize(*value) : value.error().display();
}

struct Case {
  std::string_view document;
  std::string_view expected;
};

template <class T>
void check(std::initializer_list<Case> cases, Input from = Input::Bytes) {
  for (const Case& c : cases) {
    EXPECT_EQ(outcome<T>(c.document, from), c.expected) << "document: " << c.document;
  }
}

TEST(JsonForm, ErrorResponseObjectForm) {
  check<ErrorResponse>({
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \t ", "EOF while parsing a value at line 1 column 3"},
      {"{}", "missing field `message` at line 1 column 2"},
      {"{ \n }", "missing field `message` at line 2 column 2"},
      {R"({"message":"boom"})", R"({"message":"boom"})"},
      {R"({"message":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"message":-1.5e0})",
       "invalid type: floating point `-1.5`, expected a string at line 1 column 17"},
      {R"({"message":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"message":true})",
       "invalid type: boolean `true`, expected a string at line 1 column 15"},
      {R"({"message": [1]})", "invalid type: sequence, expected a string at line 1 column 12"},
      {R"({"message":{}})", "invalid type: map, expected a string at line 1 column 11"},
      {R"({"message":nul})", "expected ident at line 1 column 15"},
      {R"({"message":"a","message":"b"})", "duplicate field `message` at line 1 column 24"},
      {R"({"message":"a","message"  : nonsense})", "duplicate field `message` at line 1 column 26"},
      {R"({"Message":"x"})", "missing field `message` at line 1 column 15"},
      {R"({"\u006dessage":"x"})", R"({"message":"x"})"},
      {R"({"other":[{"deep":[1,2,{"x":null}]}],"message":"m","more":-0.5e-3})",
       R"({"message":"m"})"},
      {R"({"other":[1,],"message":"m"})", "expected value at line 1 column 13"},
      {R"({"message":"m","other":{"a":1,}})", "key must be a string at line 1 column 31"},
      {R"({"message":"m",})", "trailing comma at line 1 column 16"},
      {R"({"x":[1},"message":"m"})", "expected `,` or `]` at line 1 column 8"},
      {R"({"message":"\u1")", "invalid escape at line 1 column 16"},
      {R"({"x":"\ud800\u1")", "invalid escape at line 1 column 16"},
      {R"({"message":"\ud800\n"})", "unexpected end of hex escape at line 1 column 19"},
      {R"({"x":-)", "EOF while parsing a value at line 1 column 6"},
      {R"({"message":"m" "x":1})", "expected `,` or `}` at line 1 column 16"},
      {R"({"message" "m"})", "expected `:` at line 1 column 12"},
      {R"({"message":"m"} x)", "trailing characters at line 1 column 17"},
      {"{\"message\":\"m\"}\n\t \r\n", R"({"message":"m"})"},
      {"\xEF\xBB\xBF{\"message\":\"m\"}", "expected value at line 1 column 1"},
      {"{\"message\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
  });
}

// In array form the values come in declaration order and their count must match exactly. An extra
// value fails at its first character, which is column 6 in ["a","b"].
TEST(JsonForm, ArrayForm) {
  check<ErrorResponse>({
      {R"(["x"])", R"({"message":"x"})"},
      {R"([ "x" ] )", R"({"message":"x"})"},
      {"[]", "invalid length 0, expected struct ErrorResponse with 1 element at line 1 column 2"},
      {"[ \n ]",
       "invalid length 0, expected struct ErrorResponse with 1 element at line 2 column 2"},
      {R"(["a","b"])", "trailing characters at line 1 column 6"},
      {R"(["a", ])", "trailing comma at line 1 column 7"},
      {R"(["a" "b"])", "trailing characters at line 1 column 6"},
      {R"(["a")", "EOF while parsing a list at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[5]", "invalid type: integer `5`, expected a string at line 1 column 2"},
  });
  // Proposal takes two values, intent_id then url. The short ["i"] is reported at column 5, on the
  // closing bracket.
  check<Proposal>({
      {R"(["i"])", "invalid length 1, expected struct Proposal with 2 elements at line 1 column 5"},
      {R"(["i",])", "trailing comma at line 1 column 6"},
      {R"(["i" 5])", "expected `,` or `]` at line 1 column 6"},
      {R"(["i",)", "EOF while parsing a value at line 1 column 5"},
      {R"(["i","u"])", R"({"intent_id":"i","url":"u"})"},
  });
  // An Intent in array form holding an InputMap in array form.
  check<Intent>({
      {R"([[{"k":1}],"id","t"])", R"({"attrs":{"fields":{"k":1}},"id":"id","template_id":"t"})"},
  });
}

// An array form with too few values names the record and its number of
// values, each record its own.
TEST(JsonForm, ArrayFormTooShortNamesTheRecordAndItsLength) {
  // Each case stores the actual outcome next to the expected text, so records of different types
  // can share one table.
  struct LengthCase {
    std::string outcome;
    std::string expected;
  };
  // Builds the expected text for "[]": the failure is always at column 2, the closing bracket. The
  // caller supplies the element count with its singular or plural word.
  const auto empty = [](std::string_view record, std::string_view elements) {
    return "invalid length 0, expected struct " + std::string(record) + " with " +
           std::string(elements) + " at line 1 column 2";
  };
  const LengthCase cases[] = {
      {outcome<InputMap>("[]"), empty("InputMap", "1 element")},
      {outcome<Intent>("[]"), empty("Intent", "3 elements")},
      {outcome<Intent>(R"([[{}],"i"])"),
       "invalid length 2, expected struct Intent with 3 elements at line 1 column 10"},
      {outcome<Proposal>("[]"), empty("Proposal", "2 elements")},
      {outcome<MultisigPubKey>("[]"), empty("MultisigPubKey", "2 elements")},
      {outcome<ErrorResponse>("[]"), empty("ErrorResponse", "1 element")},
      {outcome<RuntimeConfigResponse>("[]"), empty("RuntimeConfigResponse", "1 element")},
      {outcome<CreateTemplateResponse>("[]"), empty("CreateTemplateResponse", "1 element")},
      {outcome<UpdateRuntimeConfigRequest>("[]"), empty("UpdateRuntimeConfigRequest", "1 element")},
      {outcome<Ed25519Scheme>("[]"), empty("Ed25519Scheme", "2 elements")},
      {outcome<PasskeyScheme>("[]"), empty("PasskeyScheme", "4 elements")},
      {outcome<MultisigScheme>("[]"), empty("MultisigScheme", "2 elements")},
      {outcome<BaseSignedMessage>("[]"), empty("BaseSignedMessage", "2 elements")},
  };
  for (const LengthCase& c : cases) {
    EXPECT_EQ(c.outcome, c.expected);
  }
}

// When the whole document has the wrong type, the message names the struct. The column is that of
// the token's last character: "true" gives 4, and "-0" gives 2, read as floating point -0.0. A
// stray "}" instead fails as "expected value".
TEST(JsonForm, WrongTypeForTheWholeRecord) {
  check<RuntimeConfigResponse>({
      {"5", "invalid type: integer `5`, expected struct RuntimeConfigResponse at line 1 column 1"},
      {" null", "invalid type: null, expected struct RuntimeConfigResponse at line 1 column 5"},
      {R"("a\"b")",
       "invalid type: string \"a\\\"b\", expected struct RuntimeConfigResponse at line 1 column "
       "6"},
      {"}", "expected value at line 1 column 1"},
  });
  check<CreateTemplateResponse>({
      {"true",
       "invalid type: boolean `true`, expected struct CreateTemplateResponse at line 1 "
       "column 4"},
      {R"({"template_id":"t"})", R"({"template_id":"t"})"},
  });
  check<UpdateRuntimeConfigRequest>({
      {"-0",
       "invalid type: floating point `-0.0`, expected struct UpdateRuntimeConfigRequest at "
       "line 1 column 2"},
      {R"({"evidence_extractor_url":"http://e/"})", R"({"evidence_extractor_url":"http://e/"})"},
  });
}

// Errors inside a nested record point into that record. For example, `fields` missing from an
// empty attrs is reported at column 11, its closing brace. In the free fields map a repeated key
// keeps its last value (a is 4), and keys are written sorted with uppercase before lowercase.
TEST(JsonForm, NestedRecordsReportTheirOwnPlaces) {
  check<Intent>({
      {R"({"template_id":"t"})", "missing field `attrs` at line 1 column 19"},
      {R"({"attrs":{},"id":"i","template_id":"t"})", "missing field `fields` at line 1 column 11"},
      {R"({"attrs":{"fields":null},"id":"i","template_id":"t"})",
       "invalid type: null, expected a map at line 1 column 23"},
      {R"({"attrs":5,"id":"i","template_id":"t"})",
       "invalid type: integer `5`, expected struct InputMap at line 1 column 10"},
      {R"({"attrs":{"fields":{"b":1,"a":2,"B":3,"a":4}},"id":"i","template_id":"t","x":1})",
       R"({"attrs":{"fields":{"B":3,"a":4,"b":1}},"id":"i","template_id":"t"})"},
  });
}

TEST(JsonForm, Threshold) {
  // The prefix is 26 characters, so the threshold value starts at column 27. That is why "01"
  // fails at column 28, on its second digit.
  const auto key = [](std::string_view threshold) {
    return std::string(R"({"signers":{},"threshold":)") + std::string(threshold) + "}";
  };
  // Integers above the i64 maximum but within u64 give "invalid value". Larger ones are read as
  // floating point and give "invalid type". 1e400 is out of range for any number.
  const struct {
    std::string document;
    std::string expected;
  } cases[] = {
      {key("-9223372036854775808"), R"({"signers":{},"threshold":-9223372036854775808})"},
      {key("0"), R"({"signers":{},"threshold":0})"},
      {key("9223372036854775807"), R"({"signers":{},"threshold":9223372036854775807})"},
      {key("9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 45"},
      {key("18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e+19`, expected i64 at line 1 column 46"},
      {key("1.0"), "invalid type: floating point `1.0`, expected i64 at line 1 column 29"},
      {key("1e2"), "invalid type: floating point `100.0`, expected i64 at line 1 column 29"},
      {key("-0"), "invalid type: floating point `-0.0`, expected i64 at line 1 column 28"},
      {key("\"5\""), "invalid type: string \"5\", expected i64 at line 1 column 29"},
      {key("null"), "invalid type: null, expected i64 at line 1 column 30"},
      {key("1e400"), "number out of range at line 1 column 31"},
      {key("01"), "invalid number at line 1 column 28"},
      {R"({"signers":null,"threshold":1})",
       "invalid type: null, expected a map at line 1 column 15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome<MultisigPubKey>(c.document), c.expected) << c.document;
  }
}

// With Bytes input, a string read into a field is checked for UTF-8, and the error falls on its
// closing quote. With Text input the 0xff byte is written back unchanged. The last case shows that
// a skipped value's string is not checked.
TEST(JsonForm, Utf8IsCheckedInReadTextsFromBytesOnly) {
  const std::string_view bad = "{\"message\":\"a\xff\"}";
  EXPECT_EQ(outcome<ErrorResponse>(bad), "invalid unicode code point at line 1 column 15");
  EXPECT_EQ(outcome<ErrorResponse>(bad, Input::Text), "{\"message\":\"a\xff\"}");
  EXPECT_EQ(outcome<ErrorResponse>("{\"x\":\"\xff\",\"message\":\"m\"}"), R"({"message":"m"})");
}

TEST(JsonForm, NestingAllowanceCountsTheRecordsOwnObjects) {
  // The InputMap object is level 1 and `fields` level 2: 125 more may open.
  const auto document = [](int arrays) {
    const auto n = static_cast<std::size_t>(arrays);
    // The prefix {"fields":{"k": is 15 characters, so with 126 arrays the last opening bracket
    // lands at column 141, which is where the limit is reported.
    return R"({"fields":{"k":)" + std::string(n, '[') + std::string(n, ']') + "}}";
  };
  EXPECT_TRUE(deserialize<InputMap>(document(125), Input::Bytes).has_value());
  EXPECT_EQ(outcome<InputMap>(document(126)), "recursion limit exceeded at line 1 column 141");
  // A skipped value is not counted at all.
  const std::string deep =
      R"({"message":"m","x":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
  // Even 1000 nested arrays pass when they sit under a key the record does not read.
  EXPECT_EQ(outcome<ErrorResponse>(deep), R"({"message":"m"})");
}

// Input key order, white space around keys, and tabs or carriage returns are all dropped. The
// escaped quote in the value stays escaped on output.
TEST(JsonForm, WritesKeysInDeclarationOrderWithoutWhiteSpace) {
  check<Proposal>({
      {" {\n \"url\" : \"http://x/a b\" ,\t\"intent_id\" :\r\"i\\\"d\" } ",
       R"({"intent_id":"i\"d","url":"http://x/a b"})"},
  });
}

TEST(JsonForm, IndentedLayout) {
  // An indented object puts each key on its own line, one indent string deeper per level, with ":
  // " after the key. An empty object stays {} on one line.
  EXPECT_EQ(serialize(InputMap{}, "  "), "{\n  \"fields\": {}\n}");
  // The free fields are parsed separately and shared as a const Document inside FreeObject, which
  // lets the Intent be built directly rather than read from text.
  auto fields = platform::json::parse_compact(R"({"n":1.5,"list":[1,"two",[]]})", Input::Text);
  ASSERT_TRUE(fields.has_value());
  const Intent intent{InputMap{platform::json::FreeObject(
                          std::make_shared<const platform::json::Document>(std::move(*fields)))},
                      "id-1", "tpl"};
  // Free object keys are sorted here too, so "list" comes before "n" whatever order they were
  // parsed in.
  EXPECT_EQ(serialize(intent, "  "),
            "{\n"
            "  \"attrs\": {\n"
            "    \"fields\": {\n"
            "      \"list\": [\n"
            "        1,\n"
            "        \"two\",\n"
            "        []\n"
            "      ],\n"
            "      \"n\": 1.5\n"
            "    }\n"
            "  },\n"
            "  \"id\": \"id-1\",\n"
            "  \"template_id\": \"tpl\"\n"
            "}");
  EXPECT_EQ(
      serialize(intent),
      R"({"attrs":{"fields":{"list":[1,"two",[]],"n":1.5}},"id":"id-1","template_id":"tpl"})");
}

TEST(JsonForm, FreeValuesComeBackUnchangedButForNumberForms) {
  check<InputMap>({
      {R"({"fields":{"a":1.0,"b":1e2,"c":1E16,"d":0.00001,"e":0.000001,"f":-0,)"
       R"("g":18446744073709551615,"h":18446744073709551616,"i":"\/\u00e9\u001F)"
       "\x7f\"}}",
       R"({"fields":{"a":1.0,"b":100.0,"c":1e+16,"d":0.00001,"e":1e-6,"f":-0.0,)"
       R"("g":18446744073709551615,"h":1.8446744073709552e+19,"i":"/)"
       "\u00e9\\u001f\x7f\"}}"},
      {R"({"fields":{"x":1e400}})", "number out of range at line 1 column 20"},
  });
}

// The debug form gives the record name and field in braces. The message uses the text escapes, so
// the quotes and the newline are escaped while the apostrophe stays as it is.
TEST(DebugForm, ErrorResponseShowsTheMessageInTheTextDebugForm) {
  EXPECT_EQ(debug_form(ErrorResponse{"no such intent"}),
            R"(ErrorResponse { message: "no such intent" })");
  EXPECT_EQ(debug_form(ErrorResponse{"say \"hi\"\nbye's"}),
            R"(ErrorResponse { message: "say \"hi\"\nbye's" })");
}

}  // namespace
