/*
 * Parses URL strings with the WHATWG basic URL parser and serialises the result into one string
 * plus offsets. Url::parse trims the input, strips tabs and newlines, turns any base Url back into
 * UrlParts with components(), and runs Parser, whose step() handles one code point per call in the
 * current State and may move pointer_ back to re-read input. from_components then builds href_
 * from the finished parts and records where each component lies; the accessors slice href_ by
 * those offsets, and components() splits them back into parts.
 */
#include "platform/url/url.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "platform/text/utf8.hpp"
#include "platform/url/code_points.hpp"
#include "platform/url/host.hpp"

namespace platform::url {

// The parsed components before serialisation; a host of "" (as file URLs get) differs from no host
// at all.
struct detail::UrlParts {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; null when absent
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::string opaque;             // the path, when it is opaque
  std::vector<std::string> path;  // the path segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

namespace {

// c() returns bytes as 0 to 255, so -1 never collides with input.
constexpr int kEof = -1;

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

// file has no default port, so default_port gives nothing for it, as for any scheme not listed.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

bool is_special_scheme(std::string_view scheme) {
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) {
      return true;
    }
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) {
      return special.default_port;
    }
  }
  return std::nullopt;
}

/// The states of the basic URL parser. Only a state override (which this parser
/// does not take) starts in the hostname state; it shares the host state's steps.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,  // the same steps as the host state
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

/// Two code points, an ASCII alpha then ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Example: "C:/x" and "C:" qualify, but "C:x" does not, since a third code point must be a
// separator, "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
    return false;
  }
  if (s.size() == 2) {
    return true;
  }
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

/// "." or "%2e", case-insensitively.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

/// "..", ".%2e", "%2e." or "%2e%2e", case-insensitively.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

/// The basic URL parser, without encoding, URL or state override arguments.
class Parser {
 public:
  using Components = detail::UrlParts;

  // base is borrowed and must outlive run().
  Parser(std::string input, const Components* base) : input_(std::move(input)), base_(base) {}

  std::optional<Components> run();

 private:
  [[nodiscard]] int c() const {
    return pointer_ >= 0 && static_cast<std::size_t>(pointer_) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
               : kEof;
  }
  // The input after the current code point; only used when c() is not EOF.
  [[nodiscard]] std::string_view remaining() const {
    return std::string_view(input_).substr(static_cast<std::size_t>(pointer_) + 1);
  }
  // The input from the current code point to its end.
  [[nodiscard]] std::string_view from_pointer() const {
    return std::string_view(input_).substr(static_cast<std::size_t>(pointer_));
  }
  [[nodiscard]] bool special() const { return special_; }
  // Every scheme change goes through here so special_ never disagrees with url_.scheme.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }

  // Drops the path's last segment, except a lone drive letter of a file URL.
  void shorten_path() {
    auto& path = url_.path;
    // Example: a file URL with path ["C:"] keeps it, so ".." cannot climb above the drive.
    if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) {
      path.pop_back();
    }
  }

  bool step();

  std::string input_;
  const Components* base_;
  Components url_;
  State state_ = State::SchemeStart;
  // Collects the scheme, user info, host, port, path segment or query text of the state in
  // progress.
  std::string buffer_;
  bool special_ = false;  // whether url_.scheme is a special scheme
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
  // Signed because a state may rewind to -1 before the loop's increment.
  std::ptrdiff_t pointer_ = 0;
};

std::optional<detail::UrlParts> Parser::run() {
  // "Keep running the following state machine by switching on state. If after a run pointer
  // points to the EOF code point, go to the next step. Otherwise, increase pointer by 1 and
  // continue with the state machine."
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  // A step that moves pointer_ back makes the next run see the same code point again; the EOF
  // position itself is processed, and the loop ends only once a step leaves pointer_ at or past
  // the end.
  for (;; ++pointer_) {
    if (!step()) {
      return std::nullopt;
    }
    if (pointer_ >= end) {
      return std::move(url_);
    }
  }
}

// One run of the state machine; false on failure.
bool Parser::step() {
  const int c = this->c();
  switch (state_) {
    case State::SchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::Scheme;
      } else {
        state_ = State::NoScheme;
        // Decrementing here cancels the loop's increment, so NoScheme reads this same code point.
        --pointer_;
      }
      return true;

    case State::Scheme:
      if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        // exchange moves the scheme out and leaves buffer_ empty for the states that follow.
        set_scheme(std::exchange(buffer_, {}));
        if (url_.scheme == "file") {
          state_ = State::File;
        } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
          state_ = State::PathOrAuthority;
          // Consumes the "/" after the colon, as in "foo:/bar".
          ++pointer_;
        } else {
          url_.opaque_path = true;
          state_ = State::OpaquePath;
        }
      } else {
        // Not a scheme after all: start over from the first code point.
        buffer_.clear();
        state_ = State::NoScheme;
        // Example: "ab/c" reaches "/" while still a scheme; -1 plus the loop's increment restarts
        // at the "a".
        pointer_ = -1;
      }
      return true;

    case State::NoScheme:
      // Without a base, or with an opaque-path base, only a lone fragment can resolve.
      if (base_ == nullptr || (base_->opaque_path && c != '#')) {
        return false;
      }
      if (base_->opaque_path && c == '#') {
        set_scheme(base_->scheme);
        url_.opaque_path = true;
        url_.opaque = base_->opaque;
        url_.query = base_->query;
        url_.fragment = "";
        state_ = State::Fragment;
      } else {
        state_ = base_->scheme != "file" ? State::Relative : State::File;
        --pointer_;
      }
      return true;

    case State::SpecialRelativeOrAuthority:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::Relative;
        --pointer_;
      }
      return true;

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::Relative:
      // base_ is never null here: both states that lead here require a base.
      set_scheme(base_->scheme);
      if (c == '/' || (special() && c == '\\')) {
        state_ = State::RelativeSlash;
      } else {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?') {
          url_.query = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        } else if (c != kEof) {
          // Example: "b" against base path ["a", "c"] drops "c", and the path state then appends
          // "b".
          url_.query.reset();
          shorten_path();
          state_ = State::Path;
          --pointer_;
        }
      }
      return true;

    case State::RelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        // The authority comes from the base, but the path is rebuilt from the input alone.
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::SpecialAuthoritySlashes:
      state_ = State::SpecialAuthorityIgnoreSlashes;
      // Exactly one pair of slashes is consumed; anything else is re-read by the next state.
      if (c == '/' && remaining().starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      return true;

    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --pointer_;
      }
      return true;

    case State::Authority:
      if (c == '@') {
        if (at_sign_seen_) {
          // A second "@" means the earlier one belonged to the user info, so it is kept encoded
          // ahead of the new text.
          buffer_.insert(0, "%40");
        }
        at_sign_seen_ = true;
        // The first ":" of all the user info seen so far separates the user
        // name from the password.
        for (const char byte : buffer_) {
          if (byte == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          auto& target = password_token_seen_ ? url_.password : url_.username;
          append_percent_encoded(target, std::string_view(&byte, 1), EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) {
          return false;  // user info without a host
        }
        // Rewinds over the buffered text so that, after the loop's increment, the host state
        // re-reads it. Example: "user@host/" reaches "/" with "host" buffered; stepping back 5 and
        // then forward 1 lands on "h".
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Host:
    case State::Hostname:
      // Inside brackets a colon belongs to an IPv6 address, not to a port.
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) {
          return false;
        }
        // Hosts of non-special schemes are parsed as opaque hosts.
        auto host = parse_host(buffer_, !special());
        if (!host) {
          return false;
        }
        url_.host = std::move(host);
        buffer_.clear();
        state_ = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        // The host state hands the terminator to PathStart to read again.
        --pointer_;
        // Special schemes need a host; others accept an empty one.
        if (special() && buffer_.empty()) {
          return false;
        }
        auto host = parse_host(buffer_, !special());
        if (!host) {
          return false;
        }
        url_.host = std::move(host);
        buffer_.clear();
        state_ = State::PathStart;
      } else {
        if (c == '[') {
          inside_brackets_ = true;
        } else if (c == ']') {
          inside_brackets_ = false;
        }
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Port:
      if (is_ascii_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          for (const char digit : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
            // Checking after each digit keeps port small enough that the next multiply by 10
            // cannot overflow 32 bits.
            if (port > std::numeric_limits<std::uint16_t>::max()) {
              return false;
            }
          }
          const auto value = static_cast<std::uint16_t>(port);
          url_.port = value == default_port(url_.scheme) ? std::nullopt : std::optional(value);
          buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
      } else {
        // Any other code point after the colon fails the parse.
        return false;
      }
      return true;

    case State::File:
      set_scheme("file");
      // File URLs always get a host, empty when none is given.
      url_.host = "";
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ != nullptr && base_->scheme == "file") {
        url_.host = base_->host;
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?') {
          url_.query = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query.reset();
          if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
          } else {
            // A drive letter starts a path of its own.
            url_.path.clear();
          }
          state_ = State::Path;
          --pointer_;
        }
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
      } else {
        if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          // A path relative to the base's drive keeps that drive.
          if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
              is_normalized_windows_drive_letter(base_->path[0])) {
            url_.path.push_back(base_->path[0]);
          }
        }
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
          // "file://C:/" names a drive, not a host; the buffer becomes the
          // first path segment.
          state_ = State::Path;
        } else if (buffer_.empty()) {
          url_.host = "";
          state_ = State::PathStart;
        } else {
          auto host = parse_host(buffer_, !special());
          if (!host) {
            return false;
          }
          // "localhost" names the local machine, which file URLs write as an empty host.
          if (*host == "localhost") {
            host->clear();
          }
          url_.host = std::move(host);
          buffer_.clear();
          state_ = State::PathStart;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::PathStart:
      if (special()) {
        state_ = State::Path;
        // Special paths consume one leading slash or backslash; other code points are re-read by
        // the path state.
        if (c != '/' && c != '\\') {
          --pointer_;
        }
      } else if (c == '?') {
        url_.query = "";
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::Fragment;
      } else if (c != kEof) {
        state_ = State::Path;
        if (c != '/') {
          --pointer_;
        }
      }
      return true;

    case State::Path:
      if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
        // A segment ended by a slash has more to follow, so a dot segment needs no empty segment
        // kept for it.
        const bool slash = c == '/' || (special() && c == '\\');
        if (is_double_dot_segment(buffer_)) {
          shorten_path();
          // "/usr/.." gives "/", not an empty path.
          if (!slash) {
            url_.path.emplace_back();
          }
        } else if (is_single_dot_segment(buffer_)) {
          // "/a/." ends with an empty segment and serialises as "/a/".
          if (!slash) {
            url_.path.emplace_back();
          }
        } else {
          if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
            // Only a file URL's first segment is normalised, so "C|" becomes "C:".
            buffer_[1] = ':';
          }
          url_.path.push_back(std::move(buffer_));
        }
        // buffer_ was moved from just above; clearing puts it back in a known, empty state.
        buffer_.clear();
        if (c == '?') {
          url_.query = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        }
      } else {
        const char byte = static_cast<char>(c);
        append_percent_encoded(buffer_, std::string_view(&byte, 1), EncodeSet::Path);
      }
      return true;

    case State::OpaquePath:
      if (c == '?') {
        url_.query = "";
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::Fragment;
      } else if (c == ' ') {
        // A space before a query or fragment would be lost to trimming when
        // the serialisation is parsed again, so it is encoded there.
        const auto rest = remaining();
        url_.opaque += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
      } else if (c != kEof) {
        const char byte = static_cast<char>(c);
        append_percent_encoded(url_.opaque, std::string_view(&byte, 1), EncodeSet::C0Control);
      }
      return true;

    case State::Query:
      if (c == '#' || c == kEof) {
        // Unlike the path and fragment, the query is encoded as a whole once it ends, with a wider
        // set for special schemes.
        append_percent_encoded(*url_.query, buffer_,
                               special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        buffer_.clear();
        if (c == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Fragment:
      if (c != kEof) {
        const char byte = static_cast<char>(c);
        append_percent_encoded(*url_.fragment, std::string_view(&byte, 1), EncodeSet::Fragment);
      }
      return true;
  }
  // Reached only for a state value outside the enumeration.
  return false;
}

bool is_c0_control_or_space(char c) {
  // Bytes are compared unsigned, so UTF-8 bytes at 0x80 and above are never trimmed.
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  // "Remove any leading and trailing C0 control or space from input."
  while (!input.empty() && is_c0_control_or_space(input.front())) {
    input.remove_prefix(1);
  }
  while (!input.empty() && is_c0_control_or_space(input.back())) {
    input.remove_suffix(1);
  }
  // "Remove all ASCII tab or newline from input."
  std::string cleaned;
  cleaned.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') {
      cleaned += c;
    }
  }
  // The base is rebuilt from its serialisation and lives in this frame as long as the parser.
  std::optional<Components> base_parts;
  if (base != nullptr) {
    base_parts = base->components();
  }
  Parser parser(text::to_utf8_lossy(cleaned), base_parts ? &*base_parts : nullptr);
  const auto parts = parser.run();
  if (!parts) {
    return std::nullopt;
  }
  // Serialising can still fail, when the result is too long for the offsets.
  return from_components(*parts);
}

// The URL serialiser, which also records where each component lies.
std::optional<Url> Url::from_components(const Components& parts) {
  Url url;
  std::string& out = url.href_;
  const auto here = [&out] { return out.size(); };
  std::size_t scheme_end = 0, username_end = 0, host_start = 0, host_end = 0, path_start = 0,
              query_start = 0, fragment_start = 0;

  out += parts.scheme;
  scheme_end = here();
  out += ':';
  if (parts.host) {
    out += "//";
    // With no credentials, username_end sits right after "//", so username() is empty and
    // password() sees no ":".
    username_end = here();
    if (!parts.username.empty() || !parts.password.empty()) {
      out += parts.username;
      username_end = here();
      if (!parts.password.empty()) {
        out += ':';
        out += parts.password;
      }
      out += '@';
    }
    host_start = here();
    out += *parts.host;
    host_end = here();
    if (parts.port) {
      out += ':';
      out += std::to_string(*parts.port);
    }
  } else {
    // Without a host, the user info and host are empty slices at the path's start.
    username_end = host_start = host_end = here();
    // "web+demo:/.//not-a-host/" must not come back as a URL whose host is
    // "not-a-host" when parsed again.
    if (!parts.opaque_path && parts.path.size() > 1 && parts.path[0].empty()) {
      // The "/." goes before path_start, so path() and components() never see it.
      out += "/.";
    }
  }
  path_start = here();
  if (parts.opaque_path) {
    out += parts.opaque;
  } else {
    for (const auto& segment : parts.path) {
      out += '/';
      out += segment;
    }
  }
  query_start = here();
  if (parts.query) {
    out += '?';
    out += *parts.query;
  }
  fragment_start = here();
  if (parts.fragment) {
    out += '#';
    out += *parts.fragment;
  }

  // Each offset is stored in 32 bits.
  if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;  // beyond what the offsets can address
  }
  url.scheme_end_ = static_cast<std::uint32_t>(scheme_end);
  url.username_end_ = static_cast<std::uint32_t>(username_end);
  url.host_start_ = static_cast<std::uint32_t>(host_start);
  url.host_end_ = static_cast<std::uint32_t>(host_end);
  url.path_start_ = static_cast<std::uint32_t>(path_start);
  url.query_start_ = static_cast<std::uint32_t>(query_start);
  url.fragment_start_ = static_cast<std::uint32_t>(fragment_start);
  url.port_ = parts.port;
  url.has_host_ = parts.host.has_value();
  url.has_query_ = parts.query.has_value();
  url.has_fragment_ = parts.fragment.has_value();
  url.opaque_path_ = parts.opaque_path;
  return url;
}

Url::Components Url::components() const {
  Components parts;
  parts.scheme = scheme();
  parts.username = username();
  parts.password = password();
  if (has_host_) {
    parts.host = host();
  }
  parts.port = port_;
  parts.opaque_path = opaque_path_;
  const std::string_view serialised_path = path();
  if (opaque_path_) {
    parts.opaque = serialised_path;
  } else if (!serialised_path.empty()) {
    // Segments never hold "/": the parser splits on it.
    std::string_view rest = serialised_path.substr(1);
    while (true) {
      const auto slash = rest.find('/');
      parts.path.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(slash + 1);
    }
  }
  if (const auto q = query()) {
    parts.query = std::string(*q);
  }
  if (const auto f = fragment()) {
    parts.fragment = std::string(*f);
  }
  return parts;
}

const std::string& Url::href() const {
  return href_;
}

std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string_view Url::username() const {
  if (!has_host_) {
    return {};
  }
  // Skips the ":" and "//" written after the scheme.
  const std::size_t start = scheme_end_ + 3;
  return std::string_view(href_).substr(start, username_end_ - start);
}

std::string_view Url::password() const {
  if (!has_host_ || username_end_ >= host_start_ || href_[username_end_] != ':') {
    return {};
  }
  const std::size_t start = username_end_ + 1;
  return std::string_view(href_).substr(start, host_start_ - 1 - start);
}

bool Url::has_host() const {
  return has_host_;
}

std::string_view Url::host() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const {
  return port_;
}

std::string_view Url::path() const {
  return std::string_view(href_).substr(path_start_, query_start_ - path_start_);
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_) {
    return std::nullopt;
  }
  // Skips the "?", which stays outside the slice.
  return std::string_view(href_).substr(query_start_ + 1, fragment_start_ - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) {
    return std::nullopt;
  }
  // Skips the "#"; the fragment runs to the end of href_.
  return std::string_view(href_).substr(fragment_start_ + 1);
}

std::optional<std::uint16_t> Url::port_or_default() const {
  // A file URL without a port gives nothing, as do non-special schemes.
  return port_ ? port_ : default_port(scheme());
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  append_percent_encoded(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Incomplete escapes such as "%4" at the end, or "%zz", are copied unchanged.
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      // Example: "%2f" gives 2 * 16 + 15 = 47.
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

Url Url::without_credentials() const {
  Components parts = components();
  parts.username.clear();
  parts.password.clear();
  // Dropping text never makes the serialisation too long for the offsets.
  return *from_components(parts);
}

}  // namespace platform::url
