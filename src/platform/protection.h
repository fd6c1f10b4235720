#pragma once
// Per-user protection of small secrets (server passwords) kept in the settings: AES-256-GCM
// with a random key in a 0600 file beside the settings, made on first use. Only someone who
// can read that key file can reverse a protected value; a wrong key or altered data fails.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

// The user's key file: <settings folder>/protection.key.
std::string ProtectionKeyPath();

// Seals `plain` with the key in `keyFile`, creating the key file when it does not exist.
// Nothing when no key can be had.
std::optional<std::vector<uint8_t>> Protect(std::string_view plain, const std::string& keyFile);
// Opens a sealed value; nothing when the key file is missing, differs or the data was changed.
std::optional<std::string> Unprotect(std::span<const uint8_t> sealed, const std::string& keyFile);

// The same with the user's key file.
std::optional<std::vector<uint8_t>> Protect(std::string_view plain);
std::optional<std::string> Unprotect(std::span<const uint8_t> sealed);

}  // namespace zuvek
