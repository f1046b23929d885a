#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/json_reference/pool.hpp"

// The tree of values: decoded JSON as nested Value, Array and Object, each
// value owning its parts. The program holds decoded JSON in one form only, the
// compact index of platform::json::Document; this tree is kept beside the
// tests as the independent form that the compact one is checked against (the
// reader's and writer's tables, the differential fuzz target, the JSON
// benchmark). Nothing in src/ includes it.

namespace reference::json {

namespace detail {

/// Whether an object of T may be moved to another address by copying its
/// bytes, the old bytes then being forgotten rather than destroyed. Value,
/// Member, and the handles of Array and Object are moved that way (see
/// Value::steal, Member::steal_key and Object's sort), which is fast and keeps
/// a move noexcept; so each of them holds only members for which this holds,
/// checked by the static_asserts beside it. A member that points into its own
/// object (libstdc++'s std::string with its small buffer is one) would be left
/// pointing into the old bytes and corrupt data silently: adding one means
/// rewriting those moves first.
template <class T>
inline constexpr bool kRelocatableByBytes = std::is_trivially_copyable_v<T>;

/// A growable sequence held in one heap block: a size and a capacity
/// followed by the elements. Empty sequences hold no memory, and the handle
/// is one pointer, so that a JSON value can keep it in place and move it as
/// bytes (kRelocatableByBytes).
template <class T>
class Block {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  Block() noexcept = default;
  Block(std::initializer_list<T> items) {
    reserve(items.size());
    for (const T& item : items) {
      new (end()) T(item);
      ++header()->size;
    }
  }
  Block(const Block& other) {
    reserve(other.size());
    for (const T& item : other) {
      new (end()) T(item);
      ++header()->size;
    }
  }
  Block(Block&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Block& operator=(const Block& other) {
    if (this != &other) {
      Block copy(other);
      swap(copy);
    }
    return *this;
  }
  Block& operator=(Block&& other) noexcept {
    Block moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Block() { release(); }

  void swap(Block& other) noexcept { std::swap(block_, other.block_); }

  [[nodiscard]] std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  [[nodiscard]] std::size_t capacity() const noexcept { return block_ ? block_->capacity : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] T* data() noexcept { return block_ ? elements(block_) : nullptr; }
  [[nodiscard]] const T* data() const noexcept { return block_ ? elements(block_) : nullptr; }
  [[nodiscard]] iterator begin() noexcept { return data(); }
  [[nodiscard]] iterator end() noexcept { return data() + size(); }
  [[nodiscard]] const_iterator begin() const noexcept { return data(); }
  [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }
  [[nodiscard]] T& operator[](std::size_t i) noexcept { return data()[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  [[nodiscard]] T& front() noexcept { return data()[0]; }
  [[nodiscard]] const T& front() const noexcept { return data()[0]; }
  [[nodiscard]] T& back() noexcept { return data()[size() - 1]; }
  [[nodiscard]] const T& back() const noexcept { return data()[size() - 1]; }

  /// Room for exactly `n` elements, when there is less.
  void reserve(std::size_t n) {
    if (n > capacity()) {
      reallocate(n);
    }
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size() == capacity()) {
      // The new element is built before the old ones move: it may be made
      // from one of them.
      Header* grown = allocate(std::max<std::size_t>(4, 2 * capacity()));
      T* slot = elements(grown) + size();
      new (slot) T(std::forward<Args>(args)...);
      adopt(grown);
      ++block_->size;
      return *slot;
    }
    T* slot = end();
    new (slot) T(std::forward<Args>(args)...);
    ++block_->size;
    return *slot;
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() noexcept {
    back().~T();
    --block_->size;
  }
  void clear() noexcept {
    if (block_) {
      std::destroy(begin(), end());
      block_->size = 0;
    }
  }
  /// Inserts before `pos`; returns the inserted element.
  iterator insert(const_iterator pos, T&& item) {
    const auto index = static_cast<std::size_t>(pos - begin());
    emplace_back(std::move(item));
    std::rotate(begin() + index, end() - 1, end());
    return begin() + index;
  }
  /// Removes [first, last); returns the element after them.
  iterator erase(const_iterator first, const_iterator last) {
    const auto index = static_cast<std::size_t>(first - begin());
    const auto count = static_cast<std::size_t>(last - first);
    if (count > 0) {
      T* out = std::move(begin() + index + count, end(), begin() + index);
      std::destroy(out, end());
      block_->size -= static_cast<std::uint32_t>(count);
    }
    return begin() + index;
  }
  /// Keeps the first `n` elements (n at most size()).
  void truncate(std::size_t n) noexcept { erase(begin() + n, end()); }

  friend bool operator==(const Block& a, const Block& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Four-byte counts keep the header at eight bytes; a sequence of four
  // billion elements would not fit in memory anyway.
  struct Header {
    std::uint32_t size;
    std::uint32_t capacity;
  };

  static T* elements(Header* h) noexcept { return reinterpret_cast<T*>(h + 1); }
  static const T* elements(const Header* h) noexcept { return reinterpret_cast<const T*>(h + 1); }
  Header* header() noexcept { return block_; }

  static std::size_t bytes(std::size_t n) noexcept { return sizeof(Header) + n * sizeof(T); }
  static Header* allocate(std::size_t n) {
    static_assert(sizeof(Header) % alignof(T) == 0);
    if (n > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("JSON sequence too long");
    }
    auto* h = static_cast<Header*>(Pool::allocate(bytes(n)));
    h->size = 0;
    h->capacity = static_cast<std::uint32_t>(n);
    return h;
  }
  // Moves the elements into `grown` and makes it the block.
  void adopt(Header* grown) noexcept {
    if (block_) {
      std::uninitialized_move(begin(), end(), elements(grown));
      grown->size = block_->size;
      release();
    }
    block_ = grown;
  }
  void reallocate(std::size_t n) { adopt(allocate(n)); }
  void release() noexcept {
    if (block_) {
      std::destroy(begin(), end());
      Pool::deallocate(block_, bytes(block_->capacity));
      block_ = nullptr;
    }
  }

  Header* block_ = nullptr;
};

// The handle is its pointer alone, which points to the heap, never into the
// handle.
template <class T>
inline constexpr bool kRelocatableByBytes<Block<T>> = true;
static_assert(sizeof(Block<char>) == sizeof(void*));

}  // namespace detail

class Value;
class Object;

/// A JSON array: its elements in order. A vector-like sequence held in one
/// exactly sized allocation when filled after reserve().
class Array : public detail::Block<Value> {
 public:
  using Block::Block;
  Array() noexcept = default;
};

// Array adds nothing to its block handle, so it moves as bytes too.
template <>
inline constexpr bool detail::kRelocatableByBytes<Array> = true;
static_assert(sizeof(Array) == sizeof(detail::Block<Value>));

/// Any JSON value: null, a boolean, a number, a string, an array or a
/// free-form object. A number is exactly one of an unsigned 64-bit integer,
/// a negative 64-bit integer, or a finite double.
///
/// Sixteen bytes: strings of up to 14 bytes are held inline, longer strings
/// on the heap; arrays and objects keep their one-pointer handle in place.
/// Large documents are mostly small values, so this keeps a decoded document
/// close to the size of its text.
///
/// Values move by their bytes (steal), the array or object handle held in
/// them included: see detail::kRelocatableByBytes.
class alignas(8) Value {
 public:
  enum class Kind : std::uint8_t {
    kNull,
    kBool,
    kUnsigned,
    kNegative,
    kDouble,
    kString,
    kArray,
    kObject
  };

  /// Null.
  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : kind_(Kind::kBool) { set_payload(b); }
  /// An integer; negative values are Negative, the others Unsigned.
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char8_t>) Value(I i)
  noexcept {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        kind_ = Kind::kNegative;
        set_payload(static_cast<std::int64_t>(i));
        return;
      }
    }
    kind_ = Kind::kUnsigned;
    set_payload(static_cast<std::uint64_t>(i));
  }
  /// A finite double.
  Value(double d) noexcept : kind_(Kind::kDouble) { set_payload(d); }
  Value(std::string_view s) { assign_string(s); }
  Value(const char* s) { assign_string(s); }
  Value(const std::string& s) { assign_string(s); }
  Value(Array a) noexcept;
  Value(Object o) noexcept;

  Value(const Value& other);
  Value(Value&& other) noexcept { steal(other); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      if (owns_heap()) {
        release();
      }
      steal(other);
    }
    return *this;
  }
  ~Value() {
    if (owns_heap()) {
      release();
    }
  }

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] bool is_null() const noexcept { return kind_ == Kind::kNull; }

  /// Accessors; each requires the matching kind.
  [[nodiscard]] bool as_bool() const noexcept { return payload<bool>(); }
  [[nodiscard]] std::uint64_t as_unsigned() const noexcept { return payload<std::uint64_t>(); }
  [[nodiscard]] std::int64_t as_negative() const noexcept { return payload<std::int64_t>(); }
  [[nodiscard]] double as_double() const noexcept { return payload<double>(); }
  [[nodiscard]] std::string_view as_string() const noexcept {
    if (small_size_ != kHeapString) {
      return {bytes_, small_size_};
    }
    return heap_string();
  }
  [[nodiscard]] const Array& as_array() const noexcept {
    return *std::launder(reinterpret_cast<const Array*>(bytes_ + kPayload));
  }
  [[nodiscard]] Array& as_array() noexcept {
    return *std::launder(reinterpret_cast<Array*>(bytes_ + kPayload));
  }
  // Defined below Object: std::launder needs the complete type.
  [[nodiscard]] const Object& as_object() const noexcept;
  [[nodiscard]] Object& as_object() noexcept;

  friend bool operator==(const Value& a, const Value& b);

 private:
  static constexpr std::size_t kInline = 14;
  static constexpr std::size_t kPayload = 6;
  static constexpr std::uint8_t kHeapString = 0xFF;

  template <class T>
  [[nodiscard]] T payload() const noexcept {
    T v;
    std::memcpy(&v, bytes_ + kPayload, sizeof v);
    return v;
  }
  template <class T>
  void set_payload(T v) noexcept {
    std::memcpy(bytes_ + kPayload, &v, sizeof v);
  }
  void assign_string(std::string_view s);
  // Arrays and objects are one pointer each and are moved by moving their
  // bytes, as numbers are (checked after Object).
  void steal(Value& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    other.kind_ = Kind::kNull;
  }
  // Whether the value holds memory of its own; most values do not, and
  // destroying or overwriting those must stay cheap.
  [[nodiscard]] bool owns_heap() const noexcept {
    return kind_ > Kind::kString || (kind_ == Kind::kString && small_size_ == kHeapString);
  }
  [[nodiscard]] std::string_view heap_string() const noexcept;
  void release() noexcept;

  Kind kind_ = Kind::kNull;
  // Inline strings: their size here and their bytes in bytes_. Heap strings
  // hold kHeapString here. The payload (number, pointer, array or object
  // handle) is bytes_[6..13], which is the object's second eight-byte word.
  std::uint8_t small_size_ = 0;
  char bytes_[kInline] = {};

  static_assert(detail::kRelocatableByBytes<Kind> &&
                detail::kRelocatableByBytes<decltype(small_size_)> &&
                detail::kRelocatableByBytes<decltype(bytes_)>);
};

// kind_, small_size_ and bytes_, nothing else.
static_assert(sizeof(Value) == 16);
template <>
inline constexpr bool detail::kRelocatableByBytes<Value> = true;
static_assert(sizeof(Array) == 8);

/// One member of a free-form object. Members move by their bytes (an object
/// sorts them so): see detail::kRelocatableByBytes.
class Member {
 public:
  Member(std::string_view key, Value value) : value_(std::move(value)) { assign_key(key); }
  Member(const Member& other) : value_(other.value_) { assign_key(other.key()); }
  Member(Member&& other) noexcept : value_(std::move(other.value_)) { steal_key(other); }
  Member& operator=(const Member& other) {
    if (this != &other) {
      Member copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Member& operator=(Member&& other) noexcept {
    if (this != &other) {
      release_key();
      steal_key(other);
      value_ = std::move(other.value_);
    }
    return *this;
  }
  ~Member() { release_key(); }

  [[nodiscard]] std::string_view key() const noexcept {
    if (inline_key()) {
      return {key_ + 1, static_cast<std::size_t>(static_cast<unsigned char>(key_[0]) >> 1)};
    }
    const char* block = heap_key();
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
  }
  [[nodiscard]] const Value& value() const noexcept { return value_; }
  [[nodiscard]] Value& value() noexcept { return value_; }

  friend bool operator==(const Member& a, const Member& b) {
    return a.key() == b.key() && a.value_ == b.value_;
  }

 private:
  // Keys of up to seven bytes, most keys, are held in key_ itself: their
  // size times two plus one in key_[0] (odd), their bytes after it. Longer
  // keys are a pooled block of their size and bytes, whose pointer (eight
  // byte aligned, so key_[0] is even) key_ holds. This keeps a member at 24
  // bytes rather than the 32 of two values.
  static constexpr std::size_t kInlineKey = 7;
  static_assert(std::endian::native == std::endian::little);

  [[nodiscard]] bool inline_key() const noexcept { return (key_[0] & 1) != 0; }
  [[nodiscard]] const char* heap_key() const noexcept {
    const char* block;
    std::memcpy(&block, key_, sizeof block);
    return block;
  }
  void assign_key(std::string_view key) {
    if (key.size() <= kInlineKey) {
      key_[0] = static_cast<char>(key.size() * 2 + 1);
      for (std::size_t i = 0; i < key.size(); ++i) {
        key_[1 + i] = key[i];
      }
      return;
    }
    const std::size_t size = key.size();
    auto* block = static_cast<char*>(detail::Pool::allocate(sizeof size + size));
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, key.data(), size);
    std::memcpy(key_, &block, sizeof block);
  }
  void steal_key(Member& other) noexcept {
    std::memcpy(key_, other.key_, sizeof key_);
    other.key_[0] = 1;  // the empty inline key
  }
  void release_key() noexcept {
    if (!inline_key()) {
      detail::Pool::deallocate(const_cast<char*>(heap_key()), sizeof(std::size_t) + key().size());
    }
  }

  alignas(8) char key_[8] = {1};
  Value value_;

  static_assert(detail::kRelocatableByBytes<decltype(key_)> &&
                detail::kRelocatableByBytes<decltype(value_)>);
};

// key_ and value_, nothing else.
static_assert(sizeof(Member) == 24);
template <>
inline constexpr bool detail::kRelocatableByBytes<Member> = true;

/// A free-form object: keys in ascending byte order, each at most once.
class Object {
 public:
  using iterator = Member*;
  using const_iterator = const Member*;

  Object() noexcept = default;
  /// Members in any order; of a repeated key the later value is kept.
  Object(std::initializer_list<Member> members);
  explicit Object(std::vector<Member> members);
  /// Moves the members out of `members`, in any order; of a repeated key the
  /// later value is kept. The object takes one allocation of exactly their
  /// number.
  [[nodiscard]] static Object adopt(std::span<Member> members);

  [[nodiscard]] std::size_t size() const noexcept { return members_.size(); }
  [[nodiscard]] bool empty() const noexcept { return members_.empty(); }
  [[nodiscard]] const_iterator begin() const noexcept { return members_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return members_.end(); }
  [[nodiscard]] iterator begin() noexcept { return members_.begin(); }
  [[nodiscard]] iterator end() noexcept { return members_.end(); }

  /// The member with this key, or end().
  [[nodiscard]] const_iterator find(std::string_view key) const noexcept;
  [[nodiscard]] iterator find(std::string_view key) noexcept;
  [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != end(); }
  /// The value of the key, inserted as null when absent.
  Value& operator[](std::string_view key);
  /// Sets the key's value, replacing an existing one.
  void insert_or_assign(std::string_view key, Value value);

  friend bool operator==(const Object&, const Object&) = default;

 private:
  // Sorts the members by key and keeps the later of repeated keys.
  void normalize();

  detail::Block<Member> members_;

  static_assert(detail::kRelocatableByBytes<decltype(members_)>);
};

// members_ alone; a value holds an object (or an array) in its bytes.
static_assert(sizeof(Object) == 8);
template <>
inline constexpr bool detail::kRelocatableByBytes<Object> = true;
static_assert(detail::kRelocatableByBytes<Array> && detail::kRelocatableByBytes<Object>);

inline Value::Value(Array a) noexcept : kind_(Kind::kArray) {
  new (bytes_ + kPayload) Array(std::move(a));
}
inline Value::Value(Object o) noexcept : kind_(Kind::kObject) {
  new (bytes_ + kPayload) Object(std::move(o));
}
inline const Object& Value::as_object() const noexcept {
  return *std::launder(reinterpret_cast<const Object*>(bytes_ + kPayload));
}
inline Object& Value::as_object() noexcept {
  return *std::launder(reinterpret_cast<Object*>(bytes_ + kPayload));
}

}  // namespace reference::json
