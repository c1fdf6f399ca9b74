// Every input event a front-end can make is written and read back the same,
// and bytes that are no event are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record/event_codec.h"
#include "platform/record/format.h"

namespace {
using platform::InputEvent;
using platform::KeyHeld;
using platform::Shift;
using platform::SpecialKey;
using Kind = InputEvent::Kind;

// Every event the front-ends make: each special key with each modifier,
// each character with each Shift state, Alt with each character, a modifier
// alone, and the mouse at the screen's corners and middle.
std::vector<InputEvent> everyEvent() {
    std::vector<InputEvent> events;
    // Both loops run from 0 to the number of the last enumerator they name, so they rely on values
    // without gaps. A key added after backTab, or a modifier after alt, is left out until the
    // bound is moved.
    for (int k = 0; k <= static_cast<int>(SpecialKey::backTab); ++k)
        for (int h = 0; h <= static_cast<int>(KeyHeld::alt); ++h)
            events.push_back(InputEvent::specialKey(static_cast<SpecialKey>(k), static_cast<KeyHeld>(h)));
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int c = 0; c <= 255; ++c) {
        for (const Shift s : {Shift::unknown, Shift::off, Shift::on})
            events.push_back(InputEvent::key(static_cast<std::uint8_t>(c), s));
        InputEvent alt;
        alt.kind = Kind::alt;
        alt.character = static_cast<std::uint8_t>(c);
        events.push_back(alt);
    }
    InputEvent modifier;
    modifier.kind = Kind::modifier;
    events.push_back(modifier);
    // Three kinds, two buttons and five places make 30 mouse events. The corners are the smallest
    // and largest columns and rows the decoder takes; the cases further down step just past them.
    for (const Kind kind : {Kind::mouseMove, Kind::mousePress, Kind::mouseRelease})
        for (const int button : {0, 1})
            for (const auto& [column, row] : {std::pair{1, 1}, {80, 1}, {1, 25}, {80, 25}, {41, 13}})
                events.push_back(InputEvent::mouse(kind, button, column, row));
    return events;
}
}  // namespace

TEST(EventCodec, EveryEventComesBackTheSame) {
    const std::vector<InputEvent> events = everyEvent();
    std::string bytes;
    // All events go into one string with nothing between them, so an event that reads one byte too
    // few or too many puts every later one out of step.
    for (const InputEvent& e : events) record::encodeEvent(e, bytes);
    std::size_t at = 0;
    for (const InputEvent& e : events) {
        InputEvent read;
        // decodeEvent moves `at` past the event it read. A refusal stops the test, since the place
        // of the next event is then unknown.
        ASSERT_TRUE(record::decodeEvent(bytes, at, record::formatVersion, read)) << at;
        EXPECT_EQ(read, e) << "kind " << static_cast<int>(e.kind) << " at byte " << at;
    }
    EXPECT_EQ(at, bytes.size());
}

// Held modifiers are part of the key: Shift+F1, Ctrl+F1 and Alt+F1 are not F1.
TEST(EventCodec, AModifierHeldWithASpecialKeyIsKept) {
    std::string bytes;
    record::encodeEvent(InputEvent::specialKey(SpecialKey::f1, KeyHeld::ctrl), bytes);
    std::size_t at = 0;
    InputEvent read;
    ASSERT_TRUE(record::decodeEvent(bytes, at, record::formatVersion, read));
    // This shows that comparing events looks at the held modifier. If it did not, the check below
    // would pass even with the modifier lost.
    EXPECT_NE(read, InputEvent::specialKey(SpecialKey::f1));
    EXPECT_EQ(read, InputEvent::specialKey(SpecialKey::f1, KeyHeld::ctrl));
}

TEST(EventCodec, RefusesBytesThatAreNoEventAndReadsTheFirstFormat) {
    // The numbers are octal: '\26' is 22, Shift-Tab, the last special key, and '\27' is 23, one
    // too many; '\121' is column 81 and '\32' row 26. In format 1 a special key is two bytes; in
    // format 2 a third byte holds the modifier, so {1, 0} is cut off there. The bytes are given as
    // lists of characters because a plain literal would end at its first zero byte.
    const struct {
        const char* label;
        std::string bytes;
        unsigned version;
        bool read;
        InputEvent event;
    } cases[] = {
        {"Shift-Tab, format 1", {'\1', '\26'}, 1, true, InputEvent::specialKey(SpecialKey::backTab)},
        {"F12, format 1", {'\1', '\25'}, 1, true, InputEvent::specialKey(SpecialKey::f12)},
        {"Alt+F4", {'\1', '\15', '\3'}, 2, true, InputEvent::specialKey(SpecialKey::f4, KeyHeld::alt)},
        {"no such kind", {'\7'}, 2, false, {}},
        {"no such special key", {'\1', '\27', '\0'}, 2, false, {}},
        {"no such modifier", {'\1', '\0', '\4'}, 2, false, {}},
        {"modifier cut off", {'\1', '\0'}, 2, false, {}},
        {"no such Shift state", {'\0', 'a', '\3'}, 2, false, {}},
        {"no such button", {'\5', '\2', '\1', '\1'}, 2, false, {}},
        {"column 0", {'\4', '\0', '\0', '\1'}, 2, false, {}},
        {"column 81", {'\4', '\0', '\121', '\1'}, 2, false, {}},
        {"row 26", {'\6', '\0', '\1', '\32'}, 2, false, {}},
        {"empty", "", 2, false, {}},
    };
    for (const auto& c : cases) {
        std::size_t at = 0;
        InputEvent read;
        ASSERT_EQ(record::decodeEvent(c.bytes, at, c.version, read), c.read) << c.label;
        // For refused bytes neither `read` nor `at` is checked, so no caller should take from this
        // test what they hold after a refusal.
        if (!c.read) continue;
        EXPECT_EQ(read, c.event) << c.label;
        // A format 1 key must use up exactly its two bytes and not look for a modifier.
        EXPECT_EQ(at, c.bytes.size()) << c.label;
    }
}
