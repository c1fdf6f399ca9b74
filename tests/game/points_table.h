// The points of a zap by cell, as the scoring table gives them: the 1st to
// 16th Zap Zones (cells 2 to 17) and the Wall Zone (cell 18).
#pragma once

inline constexpr int zapPointsOfCell[19] = {
    0,    0,                                               // no cell 0; the Star Zone
    2500, 1925, 1800, 1675, 1550, 1425, 1300, 1175, 1050,  // cells 2-10
    925,  800,  675,  550,  425,  300,  175,               // cells 11-17
    50,                                                    // the Wall Zone
};
