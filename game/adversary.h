// VARMIX's runs along the lanes.
#pragma once

void stepAdversary();
