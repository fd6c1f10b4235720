#pragma once
// Per-user protection of small secrets (server passwords) kept in the settings: AES-256-GCM
// with a random key in a 0600 file beside the settings, made on first use. Only someone who
// can read that key file can reverse a protected value; a wrong key or altered data fails.
// A key file that is a symbolic link, no regular file or not exactly a key long is refused.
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

// Why the key file cannot be used (a symbolic link, not a regular file, not a key's size,
// unreadable), or empty when it can be, or when it is missing and can still be made.
std::string KeyFileProblem(const std::string& keyFile);

// Overwrites a secret's characters before the text lets go of them.
void WipeSecret(std::string& text);
void WipeSecret(std::u16string& text);

}  // namespace zuvek
