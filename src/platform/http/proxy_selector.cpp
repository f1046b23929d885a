/*
 * Turns the proxy environment variables into a proxy choice for each URL. from_environment reads
 * the variables once: each scheme's variable is used if set, otherwise ALL_PROXY, and NO_PROXY is
 * parsed into a NoProxy that holds a catch-all flag, address blocks and domain suffixes. proxy_for
 * picks the https or http proxy by the URL's scheme and drops it when NoProxy::matches the host.
 * Entries and hosts both go through parse_address, so a bracketed IPv6 host compares by bytes with
 * an unbracketed entry.
 */
#include "platform/http/proxy_selector.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform::http {

namespace {

// Only spaces and tabs are trimmed; an entry that is all blanks becomes empty, and parse skips it.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Lower-cases ASCII letters only, leaving other bytes as they are; both stored domains and
// looked-up hosts pass through here, so matching ignores case.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// Reads an IPv4 or IPv6 address (IPv6 optionally in brackets) into `bytes`.
bool parse_address(std::string_view text, unsigned char (&bytes)[16], bool& v6) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  // Text longer than 63 characters is treated as no address, so in parse such an entry becomes a
  // domain instead.
  if (text.empty() || text.size() > 63) {
    return false;
  }
  const std::string copy(text);
  // IPv4 is tried first and fills only the first 4 bytes; the other 12 keep whatever the caller
  // zeroed them to.
  if (inet_pton(AF_INET, copy.c_str(), bytes) == 1) {
    v6 = false;
    return true;
  }
  if (inet_pton(AF_INET6, copy.c_str(), bytes) == 1) {
    v6 = true;
    return true;
  }
  return false;
}

// The first of the variables that is set to a non-empty value.
std::optional<std::string> first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // The upper-case name is listed first, so it wins; an empty value counts as unset, so an empty
    // HTTP_PROXY falls through to http_proxy.
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
}

}  // namespace

NoProxy NoProxy::parse(std::string_view value) {
  NoProxy result;
  while (!value.empty()) {
    const auto comma = value.find(',');
    const auto entry = trim(value.substr(0, comma));
    // With no comma left, the entry took the whole rest, and the loop ends after it.
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    if (entry.empty()) {
      continue;
    }
    if (entry == "*") {
      result.all_ = true;
      continue;
    }
    Block block;
    const auto slash = entry.find('/');
    if (parse_address(entry.substr(0, slash), block.bytes, block.v6)) {
      // With no '/', the prefix is the full width, so the entry matches only that exact address.
      const unsigned width = block.v6 ? 128 : 32;
      block.prefix = width;
      if (slash != std::string_view::npos) {
        const auto digits = entry.substr(slash + 1);
        unsigned prefix = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        // A prefix that is not all digits, or is wider than the address, drops the whole entry; it
        // is not retried as a domain.
        if (error != std::errc{} || end != digits.data() + digits.size() || prefix > width) {
          continue;
        }
        block.prefix = prefix;
      }
      result.blocks_.push_back(block);
      continue;
    }
    // Anything that is not an address becomes a domain suffix; "*.example.com" and ".example.com"
    // both store "example.com".
    auto domain = entry;
    if (domain.starts_with("*.")) {
      domain.remove_prefix(2);
    } else if (domain.starts_with('.')) {
      domain.remove_prefix(1);
    }
    if (!domain.empty()) {
      result.domains_.push_back(lower(domain));
    }
  }
  return result;
}

bool NoProxy::matches(std::string_view host) const {
  if (all_) {
    return true;
  }
  unsigned char bytes[16] = {};
  bool v6 = false;
  if (parse_address(host, bytes, v6)) {
    // A host that is an address literal is checked against the blocks only, never against the
    // domain entries.
    return std::ranges::any_of(blocks_, [&](const Block& block) {
      if (block.v6 != v6) {
        return false;
      }
      // Compares whole bytes, then the remaining high bits: prefix 20 gives 2 whole bytes and rest
      // 4, so the third byte is compared under mask 0xF0.
      const unsigned whole = block.prefix / 8;
      const unsigned rest = block.prefix % 8;
      if (std::memcmp(block.bytes, bytes, whole) != 0) {
        return false;
      }
      if (rest == 0) {
        return true;
      }
      const auto mask = static_cast<unsigned char>(0xFFu << (8 - rest));
      return (block.bytes[whole] & mask) == (bytes[whole] & mask);
    });
  }
  // "example.com" matches itself and "a.example.com" but not "badexample.com", because the
  // character before the suffix must be a dot.
  const std::string name = lower(host);
  return std::ranges::any_of(domains_, [&](const std::string& domain) {
    return name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                              name[name.size() - domain.size() - 1] == '.');
  });
}

ProxySelector ProxySelector::from_environment() {
  ProxySelector selector;
  // Returning here leaves every field empty, so proxy_for always answers with a direct connection.
  if (std::getenv("REQUEST_METHOD") != nullptr) {
    return selector;
  }
  const auto all = first_set({"ALL_PROXY", "all_proxy"});
  selector.http_ = first_set({"HTTP_PROXY", "http_proxy"});
  // ALL_PROXY only fills a scheme whose own variable is unset or empty.
  if (!selector.http_) {
    selector.http_ = all;
  }
  selector.https_ = first_set({"HTTPS_PROXY", "https_proxy"});
  if (!selector.https_) {
    selector.https_ = all;
  }
  // Without NO_PROXY, the default NoProxy matches no host.
  if (const auto no_proxy = first_set({"NO_PROXY", "no_proxy"})) {
    selector.no_proxy_ = NoProxy::parse(*no_proxy);
  }
  return selector;
}

std::optional<std::string> ProxySelector::proxy_for(const url::Url& url) const {
  // Any scheme other than https uses the http proxy.
  const auto& proxy = url.scheme() == "https" ? https_ : http_;
  if (!proxy || no_proxy_.matches(url.host())) {
    return std::nullopt;
  }
  return proxy;
}

}  // namespace platform::http
