// Zapping: a left press in the cell where VARMIX stands, on any lane, ends his
// run and scores the points of that cell, more the further left he is.
#include "game/zap.h"

#include "draw/colours.h"
#include "draw/places.h"
#include "draw/playfield.h"
#include "game/finished.h"
#include "platform/console.h"
#include "state/gamestate.h"

namespace {

constexpr int firstZapCell = 2;  // the 1st Zap Zone; cell 1 is the Star Zone
constexpr int wallCell = 18;

// Points by cell: the 1st to 16th Zap Zones, then the Wall Zone.
constexpr int pointsByCell[wallCell + 1] = {
    0,    0,                                               // no cell 0; the Star Zone earns nothing
    2500, 1925, 1800, 1675, 1550, 1425, 1300, 1175, 1050,  // cells 2-10
    925,  800,  675,  550,  425,  300,  175,               // cells 11-17
    50,                                                    // the Wall Zone
};

// The lanes are the odd rows 5 to 23: y 32, 48, ..., 176.
bool onLane(int y) { return y >= 32 && y <= 176 && (y - 32) % 16 == 0; }

}  // namespace

int cellPoints(int cell) { return cell >= 0 && cell <= wallCell ? pointsByCell[cell] : 0; }

// Cell k covers columns 4k + 4 to 4k + 6, the x values 32k + 24, 32k + 32 and
// 32k + 40; the x between two cells is a line of the Blue Grid.
int zapCell(int x, int y) {
    if (!onLane(y) || x % 8 != 0) return 0;
    const int offset = x - 24;
    if (offset < 0 || offset % 32 == 24) return 0;
    const int cell = offset / 32;
    return cell >= firstZapCell && cell <= wallCell ? cell : 0;
}

void checkZap(int x, int y, std::int16_t& step, std::int16_t& zapPoints, int laneRow, int soundOff) {
    const int cell = zapCell(x, y);
    // step is already one past the cell where he was drawn in this pass.
    if (cell == 0 || step != cell + 1) return;
    if (soundOff == 0) playZapSound();
    step = 1;
    resetLanes();
    setColour(darkGrey, black);
    moveCursor(laneRow, 4 * cell + 4);
    writeText("\xDB\xDB\xDB", stay);
    zapPoints = static_cast<std::int16_t>(cellPoints(cell));
    noteZap(laneRow, cell, zapPoints);
}

void addZapPoints() {
    game.score += game.zapPoints;
    setColour(red, white);
    moveCursor(scoreField.row, scoreField.column);
    writePicture("#,###,###", game.score, stay);
}

// A rising sweep of 21 tones, 550 to 1950 Hz, about a third of a second.
void playZapSound() {
    for (int frequency = 550; frequency <= 2000; frequency += 70) playTone(frequency, 300.0 / frequency);
}
