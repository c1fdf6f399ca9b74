// Where `varmix-hall submit` keeps its player's keys: one file,
// $XDG_CONFIG_HOME/varmix/hall-keys.json (~/.config/varmix/ without it),
// readable by its owner alone, written whole under another name and renamed
// over the old, so that a crash leaves the old file or the new one. One key
// for each hall (by its origin) and name (by its skeleton, so that the key
// of "Ada" is the key of "ADA").
#pragma once

#include <optional>
#include <string>

namespace hall {

// A hall's address as submit is given it: http:// or https://, a host and
// an optional port, nothing after but "/".
struct HallAddress {
    std::string origin;     // "http://127.0.0.1:8081", lower case, the port written out
    bool tls = false;       // https
    bool loopback = false;  // localhost, 127.0.0.0/8 or [::1]: no network between
};
std::optional<HallAddress> hallAddress(const std::string& url);

std::string keyFilePath();

// The key kept for `name` (as playerName keeps it) at `origin`.
std::optional<std::string> keptKey(const std::string& file, const std::string& origin, const std::string& name);
// Keeps `key` for it, in place of any before; throws when the file cannot be
// written.
void keepKey(const std::string& file, const std::string& origin, const std::string& name, const std::string& key);

}  // namespace hall
