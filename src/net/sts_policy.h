#pragma once
// Strict transport security (IRCv3 "sts"): what a server's policy says, and the policies kept
// per host name in the settings.
//
//   sts=port=6697                 on a plain connection: reconnect over TLS to port 6697
//   sts=duration=2592000,preload  on a TLS connection: only TLS to this host for 30 days
//
// Kept under the key Software\Zuvek\STS, one string value per host name (lower case, without
// brackets or a trailing dot): "port=6697,expires=1798000000", the expiry in seconds since
// 1970 (UTC). A value that does not read that way is ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

inline constexpr const char16_t* kStsKey = u"Software\\Zuvek\\STS";

// The parts of an sts value this client acts on; each absent when missing or not a number.
struct StsValue {
  // The TLS port for a plain connection: "port", or "port-if-match" when `host` matches a
  // pattern of "if-host-match" ("*.example.org|irc.example.net").
  std::optional<uint16_t> port;
  // Seconds the policy lasts, from a TLS connection; 0 removes it.
  std::optional<uint64_t> duration;
};
// Unknown keys are skipped; a key given twice counts the first time.
StsValue ParseStsValue(std::string_view value, std::string_view host);

struct StsPolicy {
  uint16_t port = 0;
  int64_t expires = 0;  // seconds since 1970
  bool operator==(const StsPolicy&) const = default;
};

// The name a policy is kept under: host names are compared without regard to case.
std::string StsHostKey(std::string_view host);

// The policy in force for `host` at `now`; an expired one is removed.
std::optional<StsPolicy> FindStsPolicy(std::string_view host, int64_t now);
// Sets (or renews) the policy for `host`: TLS to `port` until `now` + `duration`; a duration
// of 0 removes it. False when the settings could not take it.
bool StoreStsPolicy(std::string_view host, uint16_t port, uint64_t duration, int64_t now);

}  // namespace zuvek
