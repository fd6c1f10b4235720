#include "net/sts_policy.h"

#include <algorithm>
#include <limits>

#include "platform/tcp_connect.h"
#include "platform/text_format.h"
#include "store/vo_registry.h"

namespace zuvek {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Digits only; a number too large to hold becomes the largest one.
std::optional<uint64_t> ParseCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      value = std::numeric_limits<uint64_t>::max();
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

std::optional<uint16_t> ParsePort(std::string_view text) {
  const std::optional<uint64_t> port = ParseCount(text);
  if (!port || *port == 0 || *port > 65535) return std::nullopt;
  return static_cast<uint16_t>(*port);
}

// IRC wildcards: "*" any run of characters, "?" any one; letter case does not count.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AnyPatternMatches(std::string_view patterns, std::string_view host) {
  for (;;) {
    const size_t bar = patterns.find('|');
    if (GlobMatches(patterns.substr(0, bar), host)) return true;
    if (bar == patterns.npos) return false;
    patterns.remove_prefix(bar + 1);
  }
}

// Calls `take(key, value)` for each "key[=value]" of a comma-separated list, in order.
template <typename Take>
void ForEachToken(std::string_view list, Take&& take) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view token = list.substr(0, comma);
    const size_t equals = token.find('=');
    take(token.substr(0, equals),
         equals == token.npos ? std::string_view() : token.substr(equals + 1));
    if (comma == list.npos) break;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

StsValue ParseStsValue(std::string_view value, std::string_view host) {
  std::optional<std::string_view> port, duration, hostPatterns, portIfMatch;
  ForEachToken(value, [&](std::string_view key, std::string_view text) {
    std::optional<std::string_view>* slot = key == "port"            ? &port
                                            : key == "duration"      ? &duration
                                            : key == "if-host-match" ? &hostPatterns
                                            : key == "port-if-match" ? &portIfMatch
                                                                     : nullptr;
    if (slot != nullptr && !slot->has_value()) *slot = text;
  });
  StsValue sts;
  if (port) {
    sts.port = ParsePort(*port);
  } else if (hostPatterns && portIfMatch && AnyPatternMatches(*hostPatterns, StsHostKey(host))) {
    sts.port = ParsePort(*portIfMatch);
  }
  if (duration) sts.duration = ParseCount(*duration);
  return sts;
}

std::string StsHostKey(std::string_view host) { return HostKey(host); }

std::optional<StsPolicy> FindStsPolicy(std::string_view host, int64_t now) {
  const std::u16string name = Utf8ToUtf16(StsHostKey(host));
  CVORegistry registry(RegistryRoot::kCurrentUser, kStsKey);
  if (registry.ValueType(name.c_str()) != RegistryType::kString) return std::nullopt;
  std::optional<uint16_t> port;
  std::optional<uint64_t> expires;
  ForEachToken(Utf16ToUtf8(registry.ReadString(name.c_str())),
               [&](std::string_view key, std::string_view text) {
                 if (key == "port" && !port) port = ParsePort(text);
                 if (key == "expires" && !expires) expires = ParseCount(text);
               });
  if (!port || !expires || *expires > uint64_t{std::numeric_limits<int64_t>::max()}) {
    return std::nullopt;
  }
  const StsPolicy policy{*port, static_cast<int64_t>(*expires)};
  if (policy.expires <= now) {
    registry.DeleteValue(name.c_str());
    return std::nullopt;
  }
  return policy;
}

bool StoreStsPolicy(std::string_view host, uint16_t port, uint64_t duration, int64_t now) {
  const std::u16string name = Utf8ToUtf16(StsHostKey(host));
  CVORegistry registry(RegistryRoot::kCurrentUser, kStsKey);
  if (!registry.IsOpen()) return false;
  if (duration == 0) {
    registry.DeleteValue(name.c_str());
    return true;
  }
  const int64_t room = std::numeric_limits<int64_t>::max() - now;
  const int64_t expires = now + static_cast<int64_t>(std::min(duration, static_cast<uint64_t>(room)));
  const std::string text = "port=" + std::to_string(port) + ",expires=" + std::to_string(expires);
  return registry.WriteString(name.c_str(), Utf8ToUtf16(text).c_str());
}

}  // namespace zuvek
