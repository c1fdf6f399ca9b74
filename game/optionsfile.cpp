// Reading and writing OPTIONS.DAT.
#include "game/optionsfile.h"

#include <cstdint>

#include "platform/console.h"
#include "state/gamestate.h"

namespace {

const Text optionsFile = "OPTIONS.DAT";

// Both numbers of the file are 16-bit: anything wider is not a setting.
std::int16_t readSetting(DataFile& file) {
    const std::int32_t value = readNumber(file);
    if (value < INT16_MIN || value > INT16_MAX) failureReport("Overflow");
    return static_cast<std::int16_t>(value);
}

}  // namespace

void readOptions() {
    DataFile file = openForReading(optionsFile);
    game.savedMinutes = readSetting(file);
    game.savedSpeedCount = readSetting(file);
    closeFile(file);
}

// Nothing between opening and closing can fail, and the new line replaces the
// file only when it is closed, so OPTIONS.DAT is never left half written.
void saveOptions() {
    DataFile file = openForWriting(optionsFile);
    writeNumbers(file, {game.gameMinutes, game.speedCount});
    closeFile(file);
}
