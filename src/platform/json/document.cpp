#include "platform/json/document.hpp"

#include <algorithm>
#include <cstring>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace platform::json {

/// Fills a Document while a Reader validates the text: every step below is
/// one of the Reader's public steps (literals, strings, numbers, separators,
/// closing brackets, the nesting allowance), so that failures carry the
/// reader's messages and positions.
class DocumentBuilder {
 public:
  DocumentBuilder(Reader& reader, Document& document)
      : reader_(reader), document_(document), input_(reader.input()), start_(reader.position()) {
    // Both stores grow as they fill. A large one takes, once, room for the
    // most the rest of the text can need in practice: an entry takes a word
    // for every two bytes of text or less, save doubles; decoding never
    // lengthens a string.
    const std::size_t rest = input_.size() - start_;
    document_.tape_.expect(sizeof(std::uint64_t) * (rest / 2 + 8));
    document_.decoded_.expect(rest);
  }

  /// One JSON value at the cursor (after white space).
  bool value() {
    const int c = reader_.peek_ws();
    switch (c) {
      case -1:
        return reader_.fail_next(msg::kEofValue);
      case 'n':
        reader_.bump();
        return reader_.ident("ull") && (push(Document::kNull), true);
      case 't':
        reader_.bump();
        return reader_.ident("rue") && (push(Document::kTrue), true);
      case 'f':
        reader_.bump();
        return reader_.ident("alse") && (push(Document::kFalse), true);
      case '"':
        reader_.bump();
        return string();
      case '[':
        return container('[');
      case '{':
        return container('{');
      default:
        break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      return number(c != '-');
    }
    return reader_.fail_next(msg::kExpectedValue);
  }

  /// An object at the cursor, already known to be one.
  bool container(char bracket) {
    if (!reader_.enter()) {
      return false;
    }
    reader_.bump();
    const std::size_t at = words();
    push(0);
    std::uint64_t count = 0;
    const bool ok = bracket == '{' ? members(count) : elements(count);
    reader_.leave();
    const bool closed = bracket == '{' ? reader_.end_object(ok) : reader_.end_array(ok);
    if (!closed || !ok) {
      return false;
    }
    const std::uint64_t tag = bracket == '{' ? Document::kObject : Document::kArray;
    const std::uint64_t span = words() - at - 1;
    if (count < Document::kLongCount && span < (std::uint64_t{1} << 32)) {
      word(at) = tag | (count << Document::kCountShift) | (span << Document::kSpanShift);
      return true;
    }
    // Too large for one word (four billion words of entries at least): the
    // entries move two words on to make room for the counts. They hold no
    // tape indices, so they stay valid.
    push(0);
    push(0);
    char* entries = document_.tape_.data() + (at + 1) * sizeof(std::uint64_t);
    std::memmove(entries + 2 * sizeof(std::uint64_t), entries, span * sizeof(std::uint64_t));
    word(at) = tag | (Document::kLongCount << Document::kCountShift);
    word(at + 1) = count;
    word(at + 2) = span;
    return true;
  }

  /// Finishes the document: its text is the value's bytes, shared with the
  /// reader's owner when there is one, else copied.
  void finish() {
    const std::string_view value = input_.substr(start_, reader_.position() - start_);
    if (const auto& owner = reader_.input_owner();
        owner && owner->data() == input_.data() && owner->size() == input_.size()) {
      document_.owner_ = owner;
      document_.text_ = value;
    } else {
      auto copy = std::make_shared<const std::string>(value);
      document_.text_ = *copy;
      document_.owner_ = std::move(copy);
    }
  }

 private:
  std::size_t words() const noexcept { return document_.tape_.size() / sizeof(std::uint64_t); }
  std::uint64_t& word(std::size_t i) noexcept {
    return reinterpret_cast<std::uint64_t*>(document_.tape_.data())[i];
  }
  void push(std::uint64_t w) { std::memcpy(document_.tape_.extend(sizeof w), &w, sizeof w); }

  bool members(std::uint64_t& count) {
    bool first = true;
    for (;;) {
      const Reader::Step step = reader_.object_next(first);
      if (step == Reader::Step::Fail) {
        return false;
      }
      if (step == Reader::Step::End) {
        return true;
      }
      if (!string() || !reader_.object_colon() || !value()) {
        return false;
      }
      ++count;
    }
  }

  bool elements(std::uint64_t& count) {
    bool first = true;
    for (;;) {
      const Reader::Step step = reader_.array_next(first);
      if (step == Reader::Step::Fail) {
        return false;
      }
      if (step == Reader::Step::End) {
        return true;
      }
      if (!value()) {
        return false;
      }
      ++count;
    }
  }

  // A string whose opening quote was consumed.
  bool string() {
    std::string_view s;
    if (!reader_.string(s)) {
      return false;
    }
    std::uint64_t flags = 0;
    std::uint64_t offset;
    if (s.data() >= input_.data() && s.data() <= input_.data() + input_.size()) {
      offset = static_cast<std::uint64_t>(s.data() - input_.data()) - start_;
    } else {
      // Escapes were decoded into the reader's scratch, which the next
      // string reuses: keep the bytes.
      offset = document_.decoded_.size();
      document_.decoded_.append(s.data(), s.size());
      flags = Document::kDecodedBit;
    }
    const std::uint64_t head = Document::kString | flags | (offset << Document::kStringOffsetShift);
    if (s.size() < Document::kLongString) {
      push(head | (std::uint64_t{s.size()} << Document::kStringLengthShift));
    } else {
      push(head | (Document::kLongString << Document::kStringLengthShift));
      push(s.size());
    }
    return true;
  }

  bool number(bool positive) {
    const std::size_t start = reader_.position();
    if (!positive) {
      reader_.bump();
    }
    Number n;
    if (!reader_.number(positive, n)) {
      return false;
    }
    if (n.kind == Number::Kind::kDouble) {
      std::uint64_t bits;
      std::memcpy(&bits, &n.d, sizeof bits);
      push(Document::kDouble);
      push(bits);
      return true;
    }
    const std::uint64_t offset = start - start_;
    const std::uint64_t length = reader_.position() - start;
    push(Document::kInteger | (length << Document::kIntegerLengthShift) |
         (offset << Document::kIntegerOffsetShift));
    return true;
  }

  Reader& reader_;
  Document& document_;
  std::string_view input_;
  std::size_t start_;
};

bool operator==(const FreeObject& a, const FreeObject& b) {
  std::string x;
  std::string y;
  Writer(x).free_object(a);
  Writer(y).free_object(b);
  return x == y;
}

bool read_free_object(Reader& reader, FreeObject& out, std::string_view expected) {
  const int c = reader.peek_ws();
  if (c < 0) {
    return reader.fail_next(msg::kEofValue);
  }
  if (c != '{') {
    return reader.invalid_type(expected);
  }
  auto document = std::make_shared<Document>();
  DocumentBuilder builder(reader, *document);
  if (!builder.container('{')) {
    return false;
  }
  builder.finish();
  out = FreeObject(std::shared_ptr<const Document>(std::move(document)));
  return true;
}

std::expected<Document, Error> parse_compact(std::string_view text, Input from) {
  Reader reader(text, from);
  Document document;
  DocumentBuilder builder(reader, document);
  if (!builder.value() || !reader.end_document()) {
    return std::unexpected(reader.error());
  }
  builder.finish();
  return document;
}

}  // namespace platform::json
