// A player's claim on a name for the store's tests: each name's one player,
// who sends that name's own key with every upload.
#pragma once

#include <string>

#include "hall/name_claims.h"

inline hall::NameClaim as(const std::string& name) { return hall::claimOf(name, "key of " + name, "key of " + name); }
