// The board: the hall's entries as a page of plain HTML that needs no
// script and reads on a phone, with filters by minutes and speed.
#pragma once

#include <string>
#include <vector>

#include "hall/store.h"

namespace hall {

// The page of `entries` (one page of the list `filter` selects, `total` in
// all).
std::string boardPage(const std::vector<Entry>& entries, const Filter& filter, std::int64_t total);

// The board's style sheet, served beside it: the pages allow no inline code.
const std::string& boardStyle();

// "varmix-2026-12-16-100000-score-1250.varrec", as the game names the
// recordings it keeps.
std::string recordingFileName(const Entry& entry);

}  // namespace hall
