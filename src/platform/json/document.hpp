#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json/error.hpp"
#include "platform/json/region.hpp"

namespace platform::json {

class Reader;

/// A decoded JSON value in compact form: an index over the text it was read
/// from, in place of a tree of values.
///
/// Why: a large answer is mostly small values. As a tree each costs a 16-byte
/// value plus its share of blocks that are allocated, sorted and freed one by
/// one; the text of an average value is shorter than that. Here the text
/// stays where it arrived and the index records only what reading learnt.
///
/// The index is a tape of 64-bit words, one entry per value (and per key), in
/// document order. The low four bits of an entry's first word are its tag:
///
///   null, false, true   one word, the tag alone.
///   integer             one word: the text's offset (bits 9-63) and length
///                       (bits 4-8). An integer's text is its own JSON form
///                       (no leading zeros, no plus sign), so it is printed
///                       as it stands.
///   double              two words: the tag, then the value's bits. A double
///                       is printed in its shortest round-trip form, which
///                       may differ from its text (1e2 prints as 100.0).
///   string              the offset of its first byte (bits 25-63), its
///                       length (bits 5-24) and where it is (bit 4): in the
///                       text (a string without escapes; its bytes between
///                       the quotes are its value and, since they hold no
///                       quote, backslash or control byte, also its output)
///                       or in the decoded store (a string with escapes,
///                       decoded once while reading). A length of 2^20 - 1 or
///                       more is kLongString there and the next word holds it.
///   array, object       one word: the number of elements or members (bits
///                       4-31) and the number of tape words of its entries
///                       (bits 32-63), so that a reader can step over it. A
///                       container too large for these fields has the count
///                       kLongCount, and the count and the word count follow
///                       in two more words. An object's members are
///                       its key (a string entry) and its value, in the order
///                       given: repeated keys are all kept, and the writer
///                       puts the keys in byte order, keeping the later of a
///                       repeated key, when it prints.
///
/// Offsets count from the first byte of the value the document holds. The
/// text is either shared with its owner (the answer body: no second copy) or
/// the document's own copy of the value's bytes (a file's text).
class Document {
 public:
  enum Tag : std::uint64_t {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInteger = 3,
    kDouble = 4,
    kString = 5,
    kArray = 6,
    kObject = 7,
  };
  static constexpr std::uint64_t kTagMask = 0xF;
  static constexpr std::uint64_t kDecodedBit = 0x10;
  static constexpr unsigned kStringLengthShift = 5;
  static constexpr unsigned kStringOffsetShift = 25;
  static constexpr std::uint64_t kLongString = (std::uint64_t{1} << 20) - 1;
  static constexpr unsigned kIntegerLengthShift = 4;
  static constexpr unsigned kIntegerOffsetShift = 9;
  static constexpr unsigned kCountShift = 4;
  static constexpr unsigned kSpanShift = 32;
  static constexpr std::uint64_t kLongCount = (std::uint64_t{1} << 28) - 1;

  Document() = default;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  [[nodiscard]] const std::uint64_t* tape() const noexcept {
    return reinterpret_cast<const std::uint64_t*>(tape_.data());
  }
  [[nodiscard]] std::size_t tape_size() const noexcept {
    return tape_.size() / sizeof(std::uint64_t);
  }
  /// The text the offsets count from.
  [[nodiscard]] const char* text() const noexcept { return text_.data(); }
  [[nodiscard]] const char* text_end() const noexcept { return text_.data() + text_.size(); }
  /// The bytes of escaped strings, decoded.
  [[nodiscard]] const char* decoded() const noexcept { return decoded_.data(); }

  [[nodiscard]] static Tag tag(std::uint64_t word) noexcept {
    return static_cast<Tag>(word & kTagMask);
  }
  /// The value of the string entry at `at` (which must be one).
  [[nodiscard]] std::string_view string_at(std::size_t at) const noexcept {
    const std::uint64_t word = tape()[at];
    std::uint64_t length = (word >> kStringLengthShift) & kLongString;
    if (length == kLongString) {
      length = tape()[at + 1];
    }
    const char* base = (word & kDecodedBit) != 0 ? decoded() : text();
    return {base + (word >> kStringOffsetShift), length};
  }
  /// The number of elements or members of the container at `at`, and the
  /// tape index of its first entry.
  [[nodiscard]] std::uint64_t count_at(std::size_t at, std::size_t& first) const noexcept {
    const std::uint64_t count = (tape()[at] >> kCountShift) & kLongCount;
    if (count == kLongCount) {
      first = at + 3;
      return tape()[at + 1];
    }
    first = at + 1;
    return count;
  }
  /// The number of tape words of the entry at `at`, nested entries included.
  [[nodiscard]] std::size_t entry_size(std::size_t at) const noexcept {
    const std::uint64_t word = tape()[at];
    switch (tag(word)) {
      case kDouble:
        return 2;
      case kString:
        return ((word >> kStringLengthShift) & kLongString) == kLongString ? 2 : 1;
      case kArray:
      case kObject:
        if (((word >> kCountShift) & kLongCount) == kLongCount) {
          return 3 + static_cast<std::size_t>(tape()[at + 2]);
        }
        return 1 + static_cast<std::size_t>(word >> kSpanShift);
      default:
        return 1;
    }
  }

 private:
  friend class DocumentBuilder;

  std::shared_ptr<const std::string> owner_;
  std::string_view text_;
  detail::Region tape_;
  detail::Region decoded_;
};

/// A free-form object as records hold it: a compact document whose root is
/// the object, or none for the empty object. It writes its members in the
/// byte order of their keys, the later of a repeated key kept.
class FreeObject {
 public:
  /// The empty object.
  FreeObject() = default;
  explicit FreeObject(std::shared_ptr<const Document> document) : document_(std::move(document)) {}

  /// The document whose root is the object; null for the empty object.
  [[nodiscard]] const Document* document() const noexcept { return document_.get(); }

  /// Whether both write the same JSON.
  friend bool operator==(const FreeObject& a, const FreeObject& b);

 private:
  std::shared_ptr<const Document> document_;
};

/// Reads a free-form object at the reader's cursor into a compact document of
/// its own bytes (shared with the reader's input owner when there is one):
/// any other value fails as an invalid type of `expected`.
[[nodiscard]] bool read_free_object(Reader& reader, FreeObject& out, std::string_view expected);

/// Reads a whole document as one JSON value in compact form: only white space
/// may follow. Failures carry the reader's messages and positions.
[[nodiscard]] std::expected<Document, Error> parse_compact(std::string_view document, Input from);

}  // namespace platform::json
