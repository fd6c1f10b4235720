#pragma once
// Logging in to an account during registration (IRCv3 SASL, PLAIN and EXTERNAL): what the
// session is given to log in with, and how the login went.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_text.h"

namespace zuvek {

// How long the capability negotiation, and then the login inside it, may take, each from its
// start, before the client gives up on it: a server that keeps talking gets no more.
inline constexpr std::chrono::milliseconds kNegotiationTimeout{30000};

// UTF-8 texts. PLAIN needs an account and its password; EXTERNAL a client certificate that the
// TLS handshake presented. Neither: no login.
struct SaslLogin {
  std::string account;
  SecretText password;  // the settings' own buffer
  bool certificate = false;
  // A failed login ends the negotiation (CAP END) and the registration goes on without it.
  bool continueWithoutLogin = false;
  // PLAIN also over a plain connection to another machine, where anyone on the way can read
  // the password; otherwise it is sent only over TLS or to a loopback address.
  bool allowPlainWithoutEncryption = false;

  // The mechanisms this login can use, best first: EXTERNAL, then PLAIN.
  std::vector<std::string> Mechanisms() const;
};

enum class LoginOutcome {
  kNone,           // no login was asked for
  kPending,        // under way
  kLoggedIn,       // 903, or 907 (already logged in)
  kWentOnWithout,  // failed, and the slot allows going on
  kRefused,        // failed for good (wrong password, nothing to log in with): registration ended
  kTimedOut,       // the server stopped answering: registration ended
};

// The negotiation's step the session waits for.
enum class SaslStep {
  kIdle,           // no login on this connection, or it is over
  kAwaitingList,   // the server's CAP LS
  kRequested,      // ACK or NAK of "sasl"
  kMechanismSent,  // "AUTHENTICATE +" after "AUTHENTICATE <mechanism>"
  kPayloadSent,    // 90x
};

// The session's login state for one connection.
struct SaslExchange {
  SaslLogin login;
  SaslStep step = SaslStep::kIdle;
  std::vector<std::string> mechanisms;  // what the login may try, best first
  size_t tried = 0;                     // mechanisms[tried] is under way
  std::string serverMechanisms;         // the server's 908 list ("PLAIN,EXTERNAL"), if any

  const std::string& Mechanism() const { return mechanisms[tried]; }
  // Forgets the login; the password is wiped once no one else holds it.
  void Reset();
};

// Whether `mechanism` is in a comma-separated list ("PLAIN,EXTERNAL").
bool ListsMechanism(std::string_view list, std::string_view mechanism);

}  // namespace zuvek
