/*
 * Implements Value's string storage, copying, release and equality, and Object's ordering and
 * lookup. A string longer than the inline room is one pooled block holding its size and then its
 * bytes, and release reads that size back to tell Pool how much to free. Every Object constructor
 * ends in normalize, which sorts members by unsigned key bytes and keeps the last of any repeated
 * key. find and operator[] rely on that order for their binary search.
 */
#include "support/json_reference/value.hpp"

#include <algorithm>
#include <new>

namespace reference::json {

namespace {

// A heap string is its size followed by its bytes, in one allocation.
char* make_heap_string(std::string_view s) {
  // With an eight-byte size_t, a 20-byte string takes a 28-byte block; release recomputes the same
  // count from the stored size.
  auto* block = static_cast<char*>(detail::Pool::allocate(sizeof(std::size_t) + s.size()));
  const std::size_t size = s.size();
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, s.data(), s.size());
  return block;
}

// Byte order of keys. Keys are short and mostly differ in their first
// bytes, where a plain loop beats a call to memcmp.
bool key_less(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      // Bytes compare as unsigned, so a byte such as 0xC3 sorts after 'z', as it does in
      // std::string_view's own comparison.
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
  }
  // When one key is a prefix of the other, the shorter sorts first ("ab" before "abc"); equal keys
  // are not less.
  return a.size() < b.size();
}

bool key_less(const Member& a, const Member& b) noexcept {
  return key_less(a.key(), b.key());
}

}  // namespace

void Value::assign_string(std::string_view s) {
  kind_ = Kind::kString;
  const std::size_t n = s.size();
  if (n <= kInline) {
    small_size_ = static_cast<std::uint8_t>(n);
    // Short copies as two overlapping words rather than a call to memcpy:
    // decoded documents are mostly such strings.
    const char* in = s.data();
    // The two copies overlap. For n = 11 they cover bytes 0..7 and 3..10; for n = 5, bytes 0..3
    // and 1..4. Neither reads past the n source bytes.
    if (n >= 8) {
      std::memcpy(bytes_, in, 8);
      std::memcpy(bytes_ + n - 8, in + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(bytes_, in, 4);
      std::memcpy(bytes_ + n - 4, in + n - 4, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        bytes_[i] = in[i];
      }
    }
  } else {
    small_size_ = kHeapString;
    set_payload(make_heap_string(s));
  }
}

std::string_view Value::heap_string() const noexcept {
  const char* block = payload<char*>();
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  return {block + sizeof size, size};
}

Value::Value(const Value& other) {
  // Scalars own nothing and copy as bytes. Strings are copied again, so a long one gets its own
  // block. Arrays and objects are copied element by element into the payload bytes.
  switch (other.kind_) {
    case Kind::kString:
      assign_string(other.as_string());
      break;
    case Kind::kArray:
      new (bytes_ + kPayload) Array(other.as_array());
      kind_ = Kind::kArray;
      break;
    case Kind::kObject:
      new (bytes_ + kPayload) Object(other.as_object());
      kind_ = Kind::kObject;
      break;
    default:
      std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is made before anything is released, so a failed copy leaves *this unchanged, and
    // other may be part of *this, such as an element of its own array.
    Value copy(other);
    if (owns_heap()) {
      release();
    }
    steal(copy);
  }
  return *this;
}

void Value::release() noexcept {
  switch (kind_) {
    case Kind::kString:
      if (small_size_ == kHeapString) {
        detail::Pool::deallocate(payload<char*>(), sizeof(std::size_t) + heap_string().size());
      }
      break;
    case Kind::kArray:
      as_array().~Array();
      break;
    case Kind::kObject:
      as_object().~Object();
      break;
    default:
      break;
  }
  // Resetting to null makes owns_heap false, so a later destructor or assignment does not free the
  // same memory again.
  kind_ = Kind::kNull;
  small_size_ = 0;
}

bool operator==(const Value& a, const Value& b) {
  // Kinds must match, so Value(1) and Value(1.0) are unequal.
  if (a.kind_ != b.kind_) {
    return false;
  }
  switch (a.kind_) {
    case Value::Kind::kNull:
      return true;
    case Value::Kind::kBool:
      return a.as_bool() == b.as_bool();
    case Value::Kind::kUnsigned:
      return a.as_unsigned() == b.as_unsigned();
    case Value::Kind::kNegative:
      return a.as_negative() == b.as_negative();
    case Value::Kind::kDouble:
      return a.as_double() == b.as_double();
    case Value::Kind::kString:
      return a.as_string() == b.as_string();
    case Value::Kind::kArray:
      return a.as_array() == b.as_array();
    case Value::Kind::kObject:
      return a.as_object() == b.as_object();
  }
  return false;
}

Object::Object(std::initializer_list<Member> members) : members_(members) {
  normalize();
}

Object::Object(std::vector<Member> members) {
  members_.reserve(members.size());
  for (Member& member : members) {
    members_.push_back(std::move(member));
  }
  normalize();
}

Object Object::adopt(std::span<Member> members) {
  Object object;
  object.members_.reserve(members.size());
  for (Member& member : members) {
    object.members_.push_back(std::move(member));
  }
  object.normalize();
  return object;
}

void Object::normalize() {
  // Readers mostly meet keys already in order: one pass proves it.
  bool ordered = true;
  // Strict order is required, so a repeated key also fails this check and goes through the sort
  // and merge below.
  for (std::size_t i = 1; i < members_.size(); ++i) {
    if (!key_less(members_[i - 1], members_[i])) {
      ordered = false;
      break;
    }
  }
  if (ordered) {
    return;
  }
  if (members_.size() <= 32) {
    // Small objects: a stable insertion sort, without the buffer that
    // stable_sort would allocate. A member is two values, and values move
    // by their bytes, so members are shifted as bytes too.
    static_assert(detail::kRelocatableByBytes<Member>);
    Member* m = members_.data();
    for (std::size_t i = 1; i < members_.size(); ++i) {
      if (!key_less(m[i], m[i - 1])) {
        continue;
      }
      alignas(Member) unsigned char moving[sizeof(Member)];
      // The member is lifted out as raw bytes and its slot is filled by the memmove. No destructor
      // runs on either copy, so its key block and value change hands with the bytes.
      std::memcpy(moving, static_cast<void*>(m + i), sizeof(Member));
      const std::string_view key = std::launder(reinterpret_cast<Member*>(moving))->key();
      std::size_t j = i - 1;
      // The scan stops before the first earlier key that is not greater, which keeps equal keys in
      // their given order. For keys b, c, a at i = 2, j ends at 0: b and c shift up and a lands
      // first.
      while (j > 0 && key_less(key, m[j - 1].key())) {
        --j;
      }
      std::memmove(static_cast<void*>(m + j + 1), static_cast<void*>(m + j),
                   (i - j) * sizeof(Member));
      std::memcpy(static_cast<void*>(m + j), moving, sizeof(Member));
    }
  } else {
    std::stable_sort(members_.begin(), members_.end(),
                     [](const Member& a, const Member& b) { return key_less(a, b); });
  }
  // Of equal keys, keep the last given: move it onto the first of its run.
  auto out = members_.begin();
  // For sorted keys a, a, b, the run of a is members 0 and 1. The second a moves onto member 0, b
  // moves to member 1, and erase destroys what is left from 2 on.
  for (auto it = members_.begin(); it != members_.end();) {
    auto run_end = it + 1;
    while (run_end != members_.end() && run_end->key() == it->key()) {
      ++run_end;
    }
    if (out != run_end - 1) {
      *out = std::move(*(run_end - 1));
    }
    ++out;
    it = run_end;
  }
  members_.erase(out, members_.end());
}

Object::const_iterator Object::find(std::string_view key) const noexcept {
  // std::string_view's < agrees with key_less, since both order bytes as unsigned, so lower_bound
  // searches the order normalize made.
  const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const Member& m, std::string_view k) { return m.key() < k; });
  return it != members_.end() && it->key() == key ? it : members_.end();
}

Object::iterator Object::find(std::string_view key) noexcept {
  const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const Member& m, std::string_view k) { return m.key() < k; });
  return it != members_.end() && it->key() == key ? it : members_.end();
}

Value& Object::operator[](std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return m.key() < k; });
  if (it == members_.end() || it->key() != key) {
    // Inserting at the lower bound keeps the keys sorted. The insert may reallocate the block, so
    // earlier references into this object no longer hold.
    it = members_.insert(it, Member(key, Value()));
  }
  return it->value();
}

void Object::insert_or_assign(std::string_view key, Value value) {
  (*this)[key] = std::move(value);
}

}  // namespace reference::json
