#pragma once
// The desktop's keyring (a Secret Service on the session bus, through libsecret) as the home of
// the program's passwords. Each item is found by an id of its own, which the settings keep in
// place of the secret, so an item follows its settings value wherever that value goes.
//
// Every call runs on the keyring's own thread and is given up after a short time: a bus that
// hangs costs the caller that time once, after which the keyring counts as absent for the run.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/secure_text.h"

namespace zuvek {

enum class KeyringAnswer {
  kDone,
  kMissing,      // the keyring answered and has no such item
  kUnavailable,  // no Secret Service, a locked keyring, a refusal, no answer in time
};

class Keyring {
 public:
  virtual ~Keyring() = default;
  // Stores `secret` under `id` (replacing the item with that id); `kind` names the sort of
  // secret ("server password"), `label` is what the user's keyring manager shows.
  virtual KeyringAnswer Store(std::string_view id, std::string_view kind, std::string_view label,
                              const SecretText& secret) = 0;
  virtual KeyringAnswer Lookup(std::string_view id, SecretText& secret) = 0;
  virtual KeyringAnswer Remove(std::string_view id) = 0;
  // Why the last call that failed was unavailable (the service's own message), for "System".
  virtual std::string LastProblem() const = 0;
};

inline constexpr std::chrono::milliseconds kKeyringTimeout{1500};

// The session's Secret Service. Items carry the schema "org.zuvek.Password" with the
// attributes "id" and "kind"; they go into the default collection, and only while it is
// unlocked: the program never asks for a keyring password.
std::unique_ptr<Keyring> OpenSecretServiceKeyring(
    std::chrono::milliseconds timeout = kKeyringTimeout);

// A new random item id (32 hex digits).
std::string NewKeyringId();

}  // namespace zuvek
