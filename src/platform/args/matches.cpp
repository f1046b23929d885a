/*
 * Handles the lookup side of parsed arguments: it turns a lookup error into a message naming the
 * id, and finds a command's argument slots by id, where a slot's present flag decides what
 * contains reports.
 */
#include "platform/args/matches.hpp"

namespace platform::args {

std::string describe(LookupError error, std::string_view id) {
  std::string text = "argument '";
  text.append(id);
  switch (error) {
    case LookupError::UndefinedArgument:
      text.append("' is not defined");
      break;
    case LookupError::WrongType:
      text.append("' is read as another type than it was defined with");
      break;
  }
  return text;
}

Matches::Matches() = default;
Matches::~Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;

bool Matches::contains(std::string_view id) const {
  const Slot* slot = find(id);
  return slot != nullptr && slot->present;
}

// Linear search over the slots; when two slots share an id, the first one wins.
const Matches::Slot* Matches::find(std::string_view id) const {
  for (const Slot& slot : slots_) {
    if (slot.id == id) {
      return &slot;
    }
  }
  return nullptr;
}

}  // namespace platform::args
