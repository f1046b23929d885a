#include "platform/json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/json/number_format.hpp"
#include "platform/json/scan.hpp"
#include "platform/text/ascii.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {

namespace {

// Output bytes of a string are at most six per input byte (\u00XX), plus the
// quotes, plus a block of slack for the wide copy below.
constexpr std::size_t kStringSlack = 2 + 16;

// Long strings are written in pieces of this many input bytes, so that room
// is asked for a piece at a time: reserving six times a 200 MB string at
// once would claim far more memory than the output ever needs.
constexpr std::size_t kStringPiece = std::size_t{1} << 16;

// Bytes that end a plain run in a JSON string, as a table: short strings,
// such as most keys, never reach the wide scan, and one load beats three
// comparisons per byte.
constexpr auto kSpecial = [] {
  std::array<bool, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = special_in_string(static_cast<unsigned char>(b));
  }
  return table;
}();

// Whether any byte of the word is special in a string: below 0x20, a double
// quote or a backslash. Each test is exact for "any byte": a borrow can only
// start at a byte that matches.
template <class Word>
[[gnu::always_inline]] inline bool any_special(Word w) {
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word highs = ones * 0x80;
  const Word quote = w ^ (ones * '"');
  const Word backslash = w ^ (ones * '\\');
  const Word hits =
      ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
  return (hits & highs) != 0;
}

// Strings of 4 to 16 bytes without special bytes (most keys and short
// values): two overlapping word copies. Returns nullptr when not taken.
char* write_short_string(char* out, const char* in, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, in, 8);
    std::memcpy(&b, in + n - 8, 8);
    if (any_special(a) || any_special(b)) {
      return nullptr;
    }
    std::memcpy(out, &a, 8);
    std::memcpy(out + n - 8, &b, 8);
    return out + n;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, in, 4);
    std::memcpy(&b, in + n - 4, 4);
    if (any_special(a) || any_special(b)) {
      return nullptr;
    }
    std::memcpy(out, &a, 4);
    std::memcpy(out + n - 4, &b, 4);
    return out + n;
  }
  return nullptr;
}

// Writes the bytes of `s` escaped, without quotes, at `out`, which has room
// for 6 * s.size() + kStringSlack bytes; returns the end.
char* write_string_body(char* out, std::string_view s) {
  if (char* end = write_short_string(out, s.data(), s.size())) {
    return end;
  }
  const char* in = s.data();
  const char* const last = in + s.size();
  for (;;) {
#if defined(__SSE2__)
    // Copy whole blocks without looking at them one by one: store the block,
    // then keep only the bytes before the first one that needs escaping.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    while (last - in >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                       _mm_cmpeq_epi8(_mm_max_epu8(chunk, control_max), control_max));
      const int mask = _mm_movemask_epi8(hits);
      if (mask != 0) {
        const auto k = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        in += k;
        out += k;
        break;
      }
      in += 16;
      out += 16;
    }
#endif
    while (in != last && !kSpecial[static_cast<unsigned char>(*in)]) {
      *out++ = *in++;
    }
    if (in == last) {
      break;
    }
    const auto c = static_cast<unsigned char>(*in++);
    *out++ = '\\';
    switch (c) {
      case '"':
        *out++ = '"';
        break;
      case '\\':
        *out++ = '\\';
        break;
      case '\b':
        *out++ = 'b';
        break;
      case '\t':
        *out++ = 't';
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\f':
        *out++ = 'f';
        break;
      case '\r':
        *out++ = 'r';
        break;
      default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = text::kLowerHexDigits[c >> 4];
        *out++ = text::kLowerHexDigits[c & 0xF];
    }
  }
  return out;
}

// Writes `s` with its quotes and escapes, with the room of write_string_body.
char* write_string(char* out, std::string_view s) {
  *out++ = '"';
  out = write_string_body(out, s);
  *out++ = '"';
  return out;
}

}  // namespace

void append_string(std::string& out, std::string_view s) {
  if (s.size() <= kStringPiece) {
    const std::size_t old = out.size();
    out.resize_and_overwrite(old + 6 * s.size() + kStringSlack, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(write_string(data + old, s) - data);
    });
    return;
  }
  // Room for the string unescaped and one piece's worst case: without
  // escapes the pieces then never grow the output.
  out.reserve(out.size() + s.size() + 6 * kStringPiece + kStringSlack);
  out += '"';
  for (std::size_t start = 0; start < s.size(); start += kStringPiece) {
    const std::string_view piece = s.substr(start, kStringPiece);
    const std::size_t old = out.size();
    out.resize_and_overwrite(old + 6 * piece.size() + kStringSlack, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(write_string_body(data + old, piece) - data);
    });
  }
  out += '"';
}

Writer::Writer(std::string& out, std::string_view unit) : out_(out), unit_(unit) {
  indent_ = "\n";
  set_depth(0);
}

void Writer::set_sink(std::function<void(std::string_view)> sink, std::size_t chunk) {
  sink_ = std::move(sink);
  chunk_ = chunk;
}

void Writer::flush() {
  if (sink_ && !out_.empty()) {
    sink_(out_);
    out_.clear();
  }
}

void Writer::open() {
  const std::size_t size = out_.size();
  out_.resize_and_overwrite(std::max(out_.capacity(), size + 64),
                            [](char*, std::size_t n) { return n; });
  cur_ = out_.data() + size;
  end_ = out_.data() + out_.size();
}

void Writer::close() {
  out_.resize(static_cast<std::size_t>(cur_ - out_.data()));
  cur_ = end_ = nullptr;
}

void Writer::grow(std::size_t n) {
  const auto size = static_cast<std::size_t>(cur_ - out_.data());
  out_.resize(size);
  out_.resize_and_overwrite(std::max(2 * out_.capacity(), size + n),
                            [](char*, std::size_t m) { return m; });
  cur_ = out_.data() + size;
  end_ = out_.data() + out_.size();
}

void Writer::put(std::string_view s) {
  need(s.size());
  std::memcpy(cur_, s.data(), s.size());
  cur_ += s.size();
}

void Writer::set_depth(std::size_t depth) {
  depth_ = depth;
  if (unit_.empty()) {
    return;
  }
  indent_size_ = 1 + depth * unit_.size();
  // indent_ reaches at least 16 bytes beyond the indentation, so that it is
  // copied in whole blocks; the bytes after it are overwritten by what
  // follows.
  while (indent_.size() < indent_size_ + 16) {
    indent_ += unit_;
  }
}

void Writer::put_indent() {
  if (indent_size_ == 0) {
    return;
  }
  need(indent_size_ + 16);
  for (std::size_t i = 0; i < indent_size_; i += 16) {
    std::memcpy(cur_ + i, indent_.data() + i, 16);
  }
  cur_ += indent_size_;
}

void Writer::put_string(std::string_view s) {
  if (s.size() <= kStringPiece) {
    need(6 * s.size() + kStringSlack);
    cur_ = write_string(cur_, s);
    return;
  }
  // Room for the string unescaped and one piece's worst case: without
  // escapes the pieces then never grow the output.
  need(s.size() + 6 * kStringPiece + kStringSlack);
  put('"');
  for (std::size_t start = 0; start < s.size(); start += kStringPiece) {
    const std::string_view piece = s.substr(start, kStringPiece);
    need(6 * piece.size() + kStringSlack);
    cur_ = write_string_body(cur_, piece);
  }
  need(1);
  put('"');
}

void Writer::maybe_flush() {
  if (sink_ && static_cast<std::size_t>(cur_ - out_.data()) >= chunk_) {
    close();
    flush();
    open();
  }
}

void Writer::put_separator() {
  need(1);
  if (!first_) {
    put(',');
  }
  first_ = false;
  put_indent();
  maybe_flush();
}

void Writer::open_container(char bracket) {
  open();
  enter(bracket);
  close();
}

void Writer::close_container(char bracket) {
  open();
  leave(bracket);
  close();
}

void Writer::begin_object() {
  open_container('{');
}

void Writer::key(std::string_view key) {
  open();
  put_separator();
  put_string(key);
  put(unit_.empty() ? std::string_view(":") : std::string_view(": "));
  close();
}

void Writer::end_object() {
  close_container('}');
}

void Writer::begin_array() {
  open_container('[');
}

void Writer::element() {
  open();
  put_separator();
  close();
}

void Writer::end_array() {
  close_container(']');
}

void Writer::null() {
  out_ += "null";
}

void Writer::boolean(bool b) {
  out_ += b ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t u) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::signed_integer(std::int64_t i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::floating(double d) {
  append_double(out_, d);
}

void Writer::string(std::string_view s) {
  append_string(out_, s);
}

void Writer::free_object(const FreeObject& o) {
  if (const Document* d = o.document()) {
    document(*d);
  } else {
    begin_object();
    end_object();
  }
}

void Writer::document(const Document& d) {
  open();
  put_entry(d, 0);
  close();
}

namespace {

// A key's first eight bytes as a number whose order is the bytes' order;
// shorter keys are padded with zeros, so equal prefixes need a closer look.
std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t word = 0;
  std::memcpy(&word, key.data(), std::min<std::size_t>(key.size(), 8));
  return __builtin_bswap64(word);
}

}  // namespace

void Writer::put_text(const Document& d, const char* text, std::size_t n) {
  // Most pieces are short: one fixed 32-byte copy, where the text has that
  // many bytes left, costs less than a call to memcpy. The bytes beyond n are
  // overwritten by what follows.
  need(n + 32);
  if (n <= 32 && d.text_end() - text >= 32) {
    std::memcpy(cur_, text, 32);
  } else {
    std::memcpy(cur_, text, n);
  }
  cur_ += n;
}

void Writer::put_entry(const Document& d, std::size_t at) {
  const std::uint64_t word = d.tape()[at];
  switch (Document::tag(word)) {
    case Document::kNull:
      put("null");
      break;
    case Document::kFalse:
      put("false");
      break;
    case Document::kTrue:
      put("true");
      break;
    case Document::kInteger: {
      // Integers are printed as they were written.
      const std::size_t length = (word >> Document::kIntegerLengthShift) & 0x1F;
      put_text(d, d.text() + (word >> Document::kIntegerOffsetShift), length);
      break;
    }
    case Document::kDouble: {
      double value;
      std::memcpy(&value, d.tape() + at + 1, sizeof value);
      need(kMaxDoubleText);
      cur_ = write_double(cur_, value);
      break;
    }
    case Document::kString: {
      const std::string_view s = d.string_at(at);
      if ((word & Document::kDecodedBit) != 0) {
        put_string(s);
      } else {
        // Without escapes a string is printed as it stands, quotes included.
        put_text(d, s.data() - 1, s.size() + 2);
      }
      break;
    }
    case Document::kArray: {
      std::size_t element_at;
      const std::uint64_t count = d.count_at(at, element_at);
      enter('[');
      for (std::uint64_t i = 0; i < count; ++i) {
        put_separator();
        put_entry(d, element_at);
        element_at += d.entry_size(element_at);
      }
      leave(']');
      break;
    }
    case Document::kObject:
      put_compact_object(d, at);
      break;
  }
}

void Writer::put_compact_object(const Document& d, std::size_t at) {
  std::size_t first_key;
  const std::uint64_t count = d.count_at(at, first_key);
  const auto next_key = [&d](std::size_t key_at) {
    key_at += d.entry_size(key_at);
    return key_at + d.entry_size(key_at);
  };
  // Whether the members already come in byte order without repeated keys, as
  // they mostly do: then they are written as they come.
  bool ordered = true;
  {
    std::size_t key_at = first_key;
    std::string_view previous;
    std::uint64_t previous_prefix = 0;
    for (std::uint64_t i = 0; i < count && ordered; ++i) {
      const std::string_view key = d.string_at(key_at);
      const std::uint64_t prefix = key_prefix(key);
      ordered = i == 0 || previous_prefix < prefix || (previous_prefix == prefix && previous < key);
      previous = key;
      previous_prefix = prefix;
      key_at = next_key(key_at);
    }
  }
  // Otherwise the members are put in order through an index of their keys'
  // first eight bytes, held in order_ above those of the enclosing objects.
  const std::size_t base = order_.size();
  if (!ordered) {
    order_.reserve(base + count);
    std::size_t key_at = first_key;
    for (std::uint64_t i = 0; i < count; ++i) {
      order_.push_back({key_prefix(d.string_at(key_at)), key_at});
      key_at = next_key(key_at);
    }
    const auto first = order_.begin() + static_cast<std::ptrdiff_t>(base);
    // Most keys differ in their first eight bytes: only ties there look at
    // the keys themselves. Equal keys stay in the order given.
    std::sort(first, order_.end(), [&d](const KeyOrder& a, const KeyOrder& b) {
      if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
      }
      const std::string_view ka = d.string_at(a.at);
      const std::string_view kb = d.string_at(b.at);
      return ka != kb ? ka < kb : a.at < b.at;
    });
    // Of a repeated key the later member is kept: the last of its run.
    auto out = first;
    for (auto it = first; it != order_.end(); ++it) {
      const auto next = it + 1;
      if (next != order_.end() && next->prefix == it->prefix &&
          d.string_at(next->at) == d.string_at(it->at)) {
        continue;
      }
      *out++ = *it;
    }
    order_.erase(out, order_.end());
  }

  enter('{');
  const std::string_view colon = unit_.empty() ? ":" : ": ";
  const auto put_member = [&](std::size_t key_at) {
    put_separator();
    put_entry(d, key_at);
    put(colon);
    put_entry(d, key_at + d.entry_size(key_at));
  };
  if (ordered) {
    std::size_t key_at = first_key;
    for (std::uint64_t i = 0; i < count; ++i) {
      put_member(key_at);
      key_at = next_key(key_at);
    }
  } else {
    // order_ grows while values are written: indices, not iterators.
    const std::size_t end = order_.size();
    for (std::size_t i = base; i < end; ++i) {
      put_member(order_[i].at);
    }
    order_.resize(base);
  }
  leave('}');
}

std::string to_json(const Document& d, std::string_view unit) {
  std::string out;
  Writer writer(out, unit);
  writer.document(d);
  return out;
}

}  // namespace platform::json
