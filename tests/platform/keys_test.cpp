// Key codes of the type-ahead and forced capitals.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"

using platform::SpecialKey;

TEST(Keys, ScanCodes) {
    struct Case {
        SpecialKey key;
        int code;
    };
    // F11 and F12 do not continue the run that ends with F10 at 68, so a code computed as an
    // offset from F1 fails for them.
    const Case cases[] = {
        {SpecialKey::up, 72},     {SpecialKey::down, 80}, {SpecialKey::left, 75},   {SpecialKey::right, 77},
        {SpecialKey::home, 71},   {SpecialKey::end, 79},  {SpecialKey::pageUp, 73}, {SpecialKey::pageDown, 81},
        {SpecialKey::insert, 82}, {SpecialKey::del, 83},  {SpecialKey::f1, 59},     {SpecialKey::f10, 68},
        {SpecialKey::f11, 133},   {SpecialKey::f12, 134},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::scanCode(c.key), c.code);
    // Letters give the same code in either case, and 0 means that Alt with this key has no code.
    EXPECT_EQ(platform::altScanCode('x'), 45);
    EXPECT_EQ(platform::altScanCode('Q'), 16);
    EXPECT_EQ(platform::altScanCode('M'), 50);
    EXPECT_EQ(platform::altScanCode('1'), 120);
    EXPECT_EQ(platform::altScanCode('-'), 0);
}

// The codes a PC gives with a modifier held: function keys have their own,
// other keys keep their plain code; Alt wins over Ctrl, Ctrl over Shift.
TEST(Keys, ScanCodesWithAModifierHeld) {
    using platform::KeyHeld;
    struct Case {
        SpecialKey key;
        KeyHeld held;
        int code;
    };
    // F1 to F10 move as a block: 25 up with Shift, 35 with Ctrl, 45 with Alt. F5 is 63 plain, so
    // 108 with Alt. F11 and F12 go in pairs instead, from 133 and 134 up by 2 for each modifier.
    // Back-tab stays 15 whether or not Shift is reported with it.
    const Case cases[] = {
        {SpecialKey::backTab, KeyHeld::none, 15},  {SpecialKey::f1, KeyHeld::shift, 84},
        {SpecialKey::f10, KeyHeld::shift, 93},     {SpecialKey::f1, KeyHeld::ctrl, 94},
        {SpecialKey::f10, KeyHeld::ctrl, 103},     {SpecialKey::f1, KeyHeld::alt, 104},
        {SpecialKey::f5, KeyHeld::alt, 108},       {SpecialKey::f10, KeyHeld::alt, 113},
        {SpecialKey::f11, KeyHeld::shift, 135},    {SpecialKey::f12, KeyHeld::shift, 136},
        {SpecialKey::f11, KeyHeld::ctrl, 137},     {SpecialKey::f12, KeyHeld::ctrl, 138},
        {SpecialKey::f11, KeyHeld::alt, 139},      {SpecialKey::f12, KeyHeld::alt, 140},
        {SpecialKey::up, KeyHeld::shift, 72},      {SpecialKey::del, KeyHeld::ctrl, 83},
        {SpecialKey::backTab, KeyHeld::shift, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::scanCode(c.key, c.held), c.code)
            << "key " << static_cast<int>(c.key) << " held " << static_cast<int>(c.held);
    // The arguments are Shift, Ctrl and Alt in that order, and several held at once are reduced to
    // a single value.
    EXPECT_EQ(platform::keyHeld(true, false, false), KeyHeld::shift);
    EXPECT_EQ(platform::keyHeld(true, true, false), KeyHeld::ctrl);
    EXPECT_EQ(platform::keyHeld(true, true, true), KeyHeld::alt);
    EXPECT_EQ(platform::keyHeld(false, false, false), KeyHeld::none);
}

TEST(Keys, ForcedCapitals) {
    using platform::Shift;
    // When the state of Shift is known it alone decides the case, whatever case the letter arrived
    // in: off gives a capital, on a small letter.
    EXPECT_EQ(platform::forcedCapital('c', Shift::off), 'C');
    EXPECT_EQ(platform::forcedCapital('C', Shift::off), 'C');  // the keyboard's own Caps Lock on
    EXPECT_EQ(platform::forcedCapital('C', Shift::on), 'c');
    EXPECT_EQ(platform::forcedCapital('c', Shift::on), 'c');
    // With Shift unknown only the letter itself is left to go by, so its case is swapped.
    EXPECT_EQ(platform::forcedCapital('c', Shift::unknown), 'C');
    EXPECT_EQ(platform::forcedCapital('C', Shift::unknown), 'c');
    // Characters that are not letters pass through unchanged.
    EXPECT_EQ(platform::forcedCapital('5', Shift::on), '5');
}

namespace {
// Kept outside the test because pollFive takes no arguments and returns nothing; the test clears
// it before the run.
std::vector<std::string> polled;
void pollFive() {
    for (int i = 0; i < 5; ++i) {
        Text key;
        // An empty text means no key is waiting, so the loop polls until one arrives.
        while ((key = pollKey()).empty()) {
        }
        polled.push_back(key);
        // Switched on after the third key, so only the last two, c and C, come out with their case
        // changed.
        if (i == 2) forceCapitals();
    }
    endProgram();
}
}  // namespace

TEST(Keys, PollKeyGivesTypedKeysInOrderAndExtendedKeysAsTwoCharacters) {
    polled.clear();
    headless::HeadlessFrontEnd fe;
    fe.add(headless::Trigger::afterDelay(1000), {headless::keyOf("RIGHT"), headless::keyOf("ESC"),
                                                 headless::keyOf("SPACE"), headless::keyOf("c"), headless::keyOf("C")});
    auto result = headless::run(fe, pollFive);
    ASSERT_EQ(result.exitStatus, 0);
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. M is character 77, the scan code of the right arrow.
    const std::vector<std::string> expected{std::string("\0M", 2), "\x1b", " ", "C", "c"};
    EXPECT_EQ(polled, expected);
}
