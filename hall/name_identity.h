// When two player names are one name: compared after NFKC normalisation, case
// folding and Unicode's confusable skeleton (UTS #39), so that "Ada", "ADA",
// "Ａｄａ" and "аре" in Cyrillic beside "ape" in Latin cannot be held by
// different players. Names that mix scripts beyond what a real name does
// (Latin with Cyrillic or Greek), or hold characters nobody sees, are
// refused outright.
#pragma once

#include <string>

namespace hall {

struct NameIdentity {
    std::string skeleton;  // equal for names that read alike; empty when refused
    std::string refusal;   // why the name cannot be held, in the player's words
};

// `name` as playerName keeps it (valid UTF-8).
NameIdentity nameIdentity(const std::string& name);

}  // namespace hall
