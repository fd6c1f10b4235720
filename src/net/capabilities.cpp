// Capability negotiation (IRCv3 "CAP LS 302"): the reader's side. Registration sends CAP LS
// 302 before NICK and USER; a server that knows CAP holds the registration until CAP END, one
// that does not ignores it (or answers 421) and registers as it always did.
//
//   CAP <nick> LS [*] :<cap>[=<value>] ...    "*": more LS lines follow
//   CAP <nick> ACK :<cap> ...  /  NAK :<cap> ...
//   CAP <nick> NEW :<cap> ...  /  DEL :<cap> ...   (cap-notify, later in the session)
//
// What a server may offer is bounded (kMaxOfferedCapabilityBytes, kMaxCapabilityListLines): one
// that offers more is flooding, and is treated as a server that knows no CAP.
#include <algorithm>
#include <cstring>

#include "net/irc_session.h"
#include "store/strings.h"

namespace zuvek {

namespace {

// What the client asks for when offered; everything else it leaves alone.
// multi-prefix: the member table keeps every status symbol a names reply gives.
// away-notify, account-notify, extended-join: the member table keeps who is away and logged in.
// server-time: lines carry a "time" tag, which stamps them (a bouncer's replay).
constexpr std::string_view kSupportedCapabilities[] = {"cap-notify", "multi-prefix", "away-notify",
                                                       "account-notify", "extended-join",
                                                       "server-time"};

bool IsSupported(std::string_view name) {
  return std::find(std::begin(kSupportedCapabilities), std::end(kSupportedCapabilities), name) !=
         std::end(kSupportedCapabilities);
}

using Offered = std::vector<std::pair<std::string, std::string>>;

// What an offered capability counts against kMaxOfferedCapabilityBytes.
size_t OfferBytes(const std::pair<std::string, std::string>& capability) {
  return capability.first.size() + capability.second.size();
}

// Takes `name` out of `offered`; returns the bytes it counted.
size_t Withdraw(Offered& offered, std::string_view name) {
  size_t bytes = 0;
  std::erase_if(offered, [&](const auto& c) {
    if (c.first != name) return false;
    bytes += OfferBytes(c);
    return true;
  });
  return bytes;
}

// The next blank-separated word of `text`, which then starts after it.
std::string_view NextWord(std::string_view& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == text.npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  const size_t end = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// The names and values in a capability list ("sts=port=6697" is "sts" and "port=6697").
std::vector<std::pair<std::string, std::string>> Capabilities(std::string_view list) {
  list.remove_prefix(std::min(list.find_first_not_of(' '), list.size()));
  if (!list.empty() && list.front() == ':') list.remove_prefix(1);
  std::vector<std::pair<std::string, std::string>> capabilities;
  for (std::string_view word = NextWord(list); !word.empty(); word = NextWord(list)) {
    if (word.front() == '-') word.remove_prefix(1);  // an old-style ACK of a removal
    const size_t equals = word.find('=');
    const std::string_view value =
        equals == word.npos ? std::string_view() : word.substr(equals + 1);
    capabilities.emplace_back(word.substr(0, equals), value);
  }
  return capabilities;
}

}  // namespace

void IrcSession::BeginCapabilityNegotiation() {
  std::lock_guard guard(lock_);
  capNegotiating_ = true;
  capOffered_.clear();
  capOfferedBytes_ = 0;
  capListing_ = false;
  capListLines_ = 0;
  capIgnored_ = false;
  capEnabled_.clear();
  negotiationStart_ = std::chrono::steady_clock::now();
}

void IrcSession::AbandonNegotiation() {
  {
    std::lock_guard guard(lock_);
    Offered().swap(capOffered_);  // its memory too
    capOfferedBytes_ = 0;
    capListing_ = false;
    capIgnored_ = true;
  }
  PostStatus(LoadString(kStrCapFlood));
  // As with a server that knows no CAP: a login the slot requires fails, before the
  // registration goes on (CAP END) without it.
  if (sasl_.step != SaslStep::kIdle) LoginNotOffered();
  EndCapabilityNegotiation();
}

bool IrcSession::CapabilityEnabled(std::string_view name) const {
  std::lock_guard guard(lock_);
  return std::find(capEnabled_.begin(), capEnabled_.end(), name) != capEnabled_.end();
}

std::optional<std::string> IrcSession::CapabilityValue(std::string_view name) const {
  std::lock_guard guard(lock_);
  for (const auto& [offered, value] : capOffered_) {
    if (offered == name) return value;
  }
  return std::nullopt;
}

void IrcSession::EndCapabilityNegotiation() {
  {
    std::lock_guard guard(lock_);
    if (!capNegotiating_) return;
    capNegotiating_ = false;
  }
  SendLine("CAP END\r\n", {});
}

void IrcSession::RequestCapabilities(
    const std::vector<std::pair<std::string, std::string>>& offered, bool endIfNothingWanted) {
  std::string wanted;
  {
    std::lock_guard guard(lock_);
    for (const auto& [name, value] : offered) {
      if (!IsSupported(name)) continue;
      if (std::find(capEnabled_.begin(), capEnabled_.end(), name) != capEnabled_.end()) continue;
      if (!wanted.empty()) wanted += ' ';
      wanted += name;
    }
  }
  AddLoginRequest(offered, wanted);
  if (!IsConnected()) return;  // the login it needs cannot be had
  if (wanted.empty()) {
    if (endIfNothingWanted) EndCapabilityNegotiation();
    return;
  }
  SendLine("CAP REQ :%s\r\n", {wanted});
}

bool IrcSession::HandOverSts(const std::vector<std::pair<std::string, std::string>>& offered) {
  for (const auto& [name, value] : offered) {
    if (name != "sts" || !stsHandler_) continue;
    stsHandler_(value);
    return IsConnected();
  }
  return true;
}

void IrcSession::ProcessCapability(const char* params) {
  if (capIgnored_) return;
  std::string_view rest = params;
  NextWord(rest);  // the own nickname, or "*" before registration
  const std::string_view subcommand = NextWord(rest);
  if (subcommand == "LS") {
    std::string_view list = rest;
    const bool more = NextWord(list) == "*";
    if (!more) list = rest;
    Offered offered;
    bool flooding = false;
    {
      std::lock_guard guard(lock_);
      if (!capListing_) {  // a later LS replaces the list
        capOffered_.clear();
        capOfferedBytes_ = 0;
        capListLines_ = 0;
      }
      capListing_ = more;
      for (auto& capability : Capabilities(list)) {
        capOfferedBytes_ += OfferBytes(capability);
        capOffered_.push_back(std::move(capability));
      }
      flooding = capOfferedBytes_ > kMaxOfferedCapabilityBytes ||
                 (more && ++capListLines_ > kMaxCapabilityListLines);
      if (!flooding && more) return;
      if (!flooding) offered = capOffered_;
    }
    if (flooding) {
      AbandonNegotiation();
      return;
    }
    if (HandOverSts(offered)) RequestCapabilities(offered);
  } else if (subcommand == "ACK") {
    {
      std::lock_guard guard(lock_);
      for (auto& [name, value] : Capabilities(rest)) {
        // Only what the client asks for: a server cannot grow the list with names of its own.
        if (!IsSupported(name) && name != "sasl") continue;
        if (std::find(capEnabled_.begin(), capEnabled_.end(), name) == capEnabled_.end()) {
          capEnabled_.push_back(std::move(name));
        }
      }
    }
    // The answer to a request of a NEW capability must not end a login under way.
    if (!StartLogin(CapabilityEnabled("sasl")) && !LoginUnderWay()) EndCapabilityNegotiation();
  } else if (subcommand == "NAK") {
    StartLogin(false);
    if (!LoginUnderWay()) EndCapabilityNegotiation();
  } else if (subcommand == "NEW") {
    Offered added;
    {
      std::lock_guard guard(lock_);
      for (auto& capability : Capabilities(rest)) {
        capOfferedBytes_ -= Withdraw(capOffered_, capability.first);
        // Past the bound a NEW is flooding too; what the session already has stays.
        if (capOfferedBytes_ + OfferBytes(capability) > kMaxOfferedCapabilityBytes) continue;
        capOfferedBytes_ += OfferBytes(capability);
        capOffered_.push_back(capability);
        added.push_back(std::move(capability));
      }
    }
    // Nothing wanted of a NEW is no reason to end a negotiation (or a login) still under way.
    if (HandOverSts(added)) RequestCapabilities(added, false);
  } else if (subcommand == "DEL") {
    std::lock_guard guard(lock_);
    for (const auto& capability : Capabilities(rest)) {
      if (capability.first == "sts") continue;  // a policy ends by duration=0 only, never by DEL
      std::erase(capEnabled_, capability.first);
      capOfferedBytes_ -= Withdraw(capOffered_, capability.first);
    }
  }
}

}  // namespace zuvek
