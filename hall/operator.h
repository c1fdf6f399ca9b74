// The operator's commands beside serving: a consistent copy of a hall's
// database while it serves, and the board's removals listed and undone.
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

}  // namespace hall
