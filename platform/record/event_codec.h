// The bytes of one input event inside a recording, written and read by this
// one pair, so that every event a front-end can make comes back the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/frontend.h"

namespace record {

// Appends the bytes of `event` to `out`, as the current format writes them.
void encodeEvent(const platform::InputEvent& event, std::string& out);

// Reads one event from `bytes` at `at`, as the format `version` wrote it, and
// moves `at` past it. False when the bytes run out first or are no event
// (a kind, key, modifier, button or cell out of range); `at` then stands
// anywhere past where it was.
bool decodeEvent(std::string_view bytes, std::size_t& at, unsigned version, platform::InputEvent& event);

}  // namespace record
