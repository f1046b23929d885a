#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::json {

class Value;
class Object;

/// A JSON array: its elements in order.
using Array = std::vector<Value>;

/// Any JSON value: null, a boolean, a number, a string, an array or a
/// free-form object. A number is exactly one of an unsigned 64-bit integer,
/// a negative 64-bit integer, or a finite double.
///
/// Sixteen bytes: strings of up to 14 bytes are held inline, longer strings,
/// arrays and objects on the heap. Large documents are mostly small values,
/// so this keeps a decoded document close to the size of its text.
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
  Value(Array a);
  Value(Object o);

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
  [[nodiscard]] const Array& as_array() const noexcept { return *payload<Array*>(); }
  [[nodiscard]] Array& as_array() noexcept { return *payload<Array*>(); }
  [[nodiscard]] const Object& as_object() const noexcept { return *payload<Object*>(); }
  [[nodiscard]] Object& as_object() noexcept { return *payload<Object*>(); }

  friend bool operator==(const Value& a, const Value& b);

 private:
  static constexpr std::size_t kInline = 14;
  static constexpr std::uint8_t kHeapString = 0xFF;

  template <class T>
  [[nodiscard]] T payload() const noexcept {
    T v;
    std::memcpy(&v, bytes_ + 6, sizeof v);
    return v;
  }
  template <class T>
  void set_payload(T v) noexcept {
    std::memcpy(bytes_ + 6, &v, sizeof v);
  }
  void assign_string(std::string_view s);
  void steal(Value& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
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
  // hold kHeapString here. The payload (number, pointer) is bytes_[6..13],
  // which is the object's second eight-byte word.
  std::uint8_t small_size_ = 0;
  char bytes_[kInline] = {};
};

static_assert(sizeof(Value) == 16);

/// One member of a free-form object.
class Member {
 public:
  Member(std::string_view key, Value value) : key_(key), value_(std::move(value)) {}

  [[nodiscard]] std::string_view key() const noexcept { return key_.as_string(); }
  [[nodiscard]] const Value& value() const noexcept { return value_; }
  [[nodiscard]] Value& value() noexcept { return value_; }

  friend bool operator==(const Member&, const Member&) = default;

 private:
  Value key_;  // always a string
  Value value_;
};

/// A free-form object: keys in ascending byte order, each at most once.
class Object {
 public:
  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  Object() = default;
  /// Members in any order; of a repeated key the later value is kept.
  Object(std::initializer_list<Member> members) : Object(std::vector<Member>(members)) {}
  explicit Object(std::vector<Member> members);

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
  std::vector<Member> members_;
};

inline Value::Value(Array a) : kind_(Kind::kArray) {
  set_payload(new Array(std::move(a)));
}
inline Value::Value(Object o) : kind_(Kind::kObject) {
  set_payload(new Object(std::move(o)));
}

}  // namespace platform::json
