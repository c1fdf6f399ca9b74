// A player's key: the secret that makes a name on the board theirs. The hall
// gives it once, in the answer to the upload that first takes the name, and
// keeps only its SHA-256; an upload under the name sends it back as
// "Authorization: Bearer KEY".
#pragma once

#include <optional>
#include <string>

namespace hall {

// 32 bytes from the kernel's random source (256 bits) in base64url without
// padding: 43 characters.
std::string newPlayerKey();

// What the hall keeps of a key: its SHA-256 in hex.
std::string keyHash(const std::string& key);

// Whether two kept hashes are equal, in a time that does not depend on
// where they differ.
bool sameKeyHash(const std::string& a, const std::string& b);

// The key an Authorization header carries ("Bearer KEY", the scheme in any
// case); nothing when the header is absent or of another scheme.
std::optional<std::string> bearerKey(const std::string& authorization);

}  // namespace hall
