// Secrets at rest: passwords are kept as salted slow hashes (yescrypt through
// crypt_r) and compared in constant time; a secret that must be given back
// (the mail password) is sealed with AES-256-GCM under a key kept in a file
// of the user's settings folder that only the user can read (mode 0600).
// Neither the clear text nor the key is ever put into an error text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Compares two byte strings in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// A yescrypt hash of `plain` with a new random salt; nullopt when the
// system cannot make one (`error` says why).
std::optional<std::string> HashPassword(const std::string& plain, std::string* error = nullptr);
// True when `text` has the form of a hash HashPassword makes ("$y$...").
bool IsPasswordHash(std::string_view text);
// Hashes `typed` with the salt of `hash` and compares in constant time.
bool VerifyPassword(const std::string& typed, const std::string& hash);

// Where the sealing key lives: KorvaneHome()/secret.key (empty path when no
// settings folder can be found).
std::filesystem::path SecretKeyPath();
// Seals `plain` under the user's key (made on first use, mode 0600) as
// "$kvs1$" + base64(nonce | cipher text | tag). nullopt on failure.
std::optional<std::string> SealSecret(const std::string& plain, std::string* error = nullptr);
// Opens a sealed text; nullopt when the key is missing or does not fit, or
// the text was changed.
std::optional<std::string> OpenSecret(const std::string& sealed, std::string* error = nullptr);
// True when `text` carries the sealed form's prefix.
bool IsSealedSecret(std::string_view text);

} // namespace platform
