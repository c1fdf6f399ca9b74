// The operator's commands beside serving: a consistent copy of a hall's
// database while it serves, the board's removals listed and undone, and
// the players' names released, closed and listed.
// Each prints what it did and returns the exit status.
#pragma once

#include <cstdint>
#include <string>

namespace hall {

// Copies the SQLite hall at `database` to `copy`, a new file, as one
// snapshot however many halls write it meanwhile.
int backupCommand(const std::string& database, const std::string& copy);
// The entries taken off the board, with why and when.
int removedCommand(const std::string& database);
// Puts the removed entry `id` back on the board.
int restoreCommand(const std::string& database, std::int64_t id);
// A name's owner and state: "release" frees a name whose player lost the
// key, "close" refuses its uploads with `reason`, "open" undoes a close.
int nameCommand(const std::string& database, const std::string& action, const std::string& name,
                const std::string& reason);
// The names held, reserved and closed, and the names stored on entries that
// read alike.
int namesCommand(const std::string& database);

}  // namespace hall
