/*
 * Tests the JSON reference value type: which kind each constructor picks, that string bytes
 * survive copies and moves, that copies are deep, and how objects order and deduplicate their
 * members. The array test appends elements taken from the same array while it grows. The object
 * tests feed keys of many sizes, including ones with zero bytes, through copies, moves and
 * sorting.
 */
#include "support/json_reference/value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using reference::json::Array;
using reference::json::Object;
using reference::json::Value;

// Equality compares kinds as well as payloads, so 1, 1.0 and true are all unequal values.
TEST(Value, KindsOfConstructedValues) {
  EXPECT_EQ(Value().kind(), Value::Kind::kNull);
  EXPECT_EQ(Value(nullptr).kind(), Value::Kind::kNull);
  EXPECT_EQ(Value(false).kind(), Value::Kind::kBool);
  EXPECT_EQ(Value(5).kind(), Value::Kind::kUnsigned);
  EXPECT_EQ(Value(-5).kind(), Value::Kind::kNegative);
  // A signed zero still counts as unsigned, so the kind depends on the sign of the value, not on
  // the C++ type.
  EXPECT_EQ(Value(std::int64_t{0}).kind(), Value::Kind::kUnsigned);
  EXPECT_EQ(Value(1.0).kind(), Value::Kind::kDouble);
  EXPECT_EQ(Value("x").kind(), Value::Kind::kString);
  EXPECT_EQ(Value(Array{}).kind(), Value::Kind::kArray);
  EXPECT_EQ(Value(Object{}).kind(), Value::Kind::kObject);
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(true));
}

TEST(Value, StringsOfEverySizeKeepTheirBytes) {
  // The lengths range from empty to long. A zero written into the first byte checks that the
  // stored length, not a terminator, bounds the string.
  for (std::size_t n : {0u, 1u, 13u, 14u, 15u, 16u, 100u}) {
    std::string s(n, 'x');
    if (n > 0) {
      s[0] = '\0';
    }
    const Value v(s);
    EXPECT_EQ(v.as_string(), s);
    Value copy = v;
    EXPECT_EQ(copy, v);
    Value moved = std::move(copy);
    EXPECT_EQ(moved.as_string(), s);
    // Assigning an array built from copies of `v` into `moved` replaces its string payload with an
    // array payload.
    moved = Value(Array{v, v});
    EXPECT_EQ(moved.as_array().size(), 2u);
  }
}

TEST(Value, CopiesAreDeepAndIndependent) {
  Value a = Object{{"list", Array{"a long string that lives on the heap", 2}}};
  Value b = a;
  // Changing the nested list through `b` leaves `a` at two elements, which shows the copy did not
  // share the inner array.
  b.as_object()["list"].as_array().push_back(3);
  EXPECT_EQ(a.as_object().find("list")->value().as_array().size(), 2u);
  EXPECT_EQ(b.as_object().find("list")->value().as_array().size(), 3u);
  a = b;
  EXPECT_EQ(a, b);
  const Value& same = a;  // self-assignment, through a reference
  a = same;
  EXPECT_EQ(a, b);
}

TEST(Object, SortsByBytesAndKeepsTheLaterOfRepeatedKeys) {
  // Member order follows byte comparison: "B" sorts before "a", and "a" before its extension "ab".
  // The key made of high bytes sorts last. Of the two "a" entries, the later value 4 is kept.
  const Object o{{"b", 1}, {"a", 2}, {"B", 3}, {"a", 4}, {"\xc3\xa9", 5}, {"ab", 6}};
  std::string keys;
  for (const auto& m : o) {
    keys += std::string(m.key()) + ",";
  }
  EXPECT_EQ(keys, "B,a,ab,b,\xc3\xa9,");
  EXPECT_EQ(o.find("a")->value(), Value(4));
  EXPECT_EQ(o.find("zz"), o.end());
  Object edited;
  edited.insert_or_assign("z", 1);
  edited.insert_or_assign("a", 2);
  edited.insert_or_assign("z", 3);
  // Assigning to an existing key ("z") replaces its value in place, and insertion keeps the
  // members sorted.
  EXPECT_EQ(edited, (Object{{"a", 2}, {"z", 3}}));
}

TEST(Object, LargeUnorderedObjectsSortAndKeepTheLaterValue) {
  std::vector<reference::json::Member> members;
  // Forty keys from k139 down to k100 arrive in reverse order. A second "k105" is appended after
  // them, so the duplicate must collapse, leaving 40 members.
  for (int i = 39; i >= 0; --i) {
    members.emplace_back("k" + std::to_string(100 + i), i);
  }
  members.emplace_back("k105", "later");
  const Object o(std::move(members));
  ASSERT_EQ(o.size(), 40u);
  std::string previous;
  for (const auto& m : o) {
    EXPECT_LT(previous, m.key());
    previous = std::string(m.key());
  }
  EXPECT_EQ(o.find("k105")->value(), Value("later"));
  EXPECT_EQ(o.find("k139")->value(), Value(39));
}

TEST(Array, AppendingOwnElementsAcrossGrowthKeepsThem) {
  // An array filled to its capacity grows on the next append; the appended
  // value may be one of its own elements, which the growth moves away.
  const std::string long_text = "a string long enough to live on the heap";
  Array a{long_text, Array{1, 2}, Object{{"k", long_text}}};
  // Three elements in a capacity of three mean the first push_back must grow the array while its
  // argument points into it.
  a.reserve(3);
  for (std::size_t n = 3; n < 40; ++n) {
    a.push_back(a[n % 3]);
  }
  ASSERT_EQ(a.size(), 40u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i], a[i % 3]) << i;
  }
  EXPECT_EQ(a[39], Value(long_text));
}

TEST(Object, KeysOfEverySizeKeepTheirBytesThroughCopiesAndSorting) {
  // Short keys live in the member, longer ones apart: both sides of the
  // boundary, the empty key and keys with a zero byte.
  const std::vector<std::string> keys = {"",         std::string("a\0b", 3),
                                         "seven_7",  "eight__8",
                                         "zz",       "a key far too long to fit inline",
                                         "eight__9", "s"};
  std::vector<reference::json::Member> members;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    members.emplace_back(keys[i], static_cast<int>(i));
  }
  // Constructed from a copy of `members`, so `o` stays the reference that `moved` is compared
  // against.
  const Object o(members);
  Object copy = o;
  Object moved = std::move(copy);
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(moved.size(), keys.size());
  std::size_t n = 0;
  for (const auto& m : moved) {
    EXPECT_EQ(m.key(), sorted[n++]);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_NE(moved.find(keys[i]), moved.end()) << i;
    EXPECT_EQ(moved.find(keys[i])->value(), Value(static_cast<int>(i)));
  }
  EXPECT_EQ(moved, o);
  moved.insert_or_assign("a key far too long to fit inline", "replaced");
  EXPECT_NE(moved, o);
  EXPECT_EQ(o.find("a key far too long to fit inline")->value(), Value(5));
}

}  // namespace
