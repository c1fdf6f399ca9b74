// The input decoder: keys, SGR mouse reports, the kitty keyboard protocol,
// answers to queries, sequences split at every byte, and garbage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/input.h"

namespace {

using platform::InputEvent;
using platform::Shift;
using platform::SpecialKey;
using terminal::InputDecoder;
using terminal::TerminalInput;
using Kind = InputEvent::Kind;

// One decoded item as a short text, so tables of cases read plainly:
// "c65" character 65, "c65+" with Shift on, "c65-" with Shift off,
// "k72" special key with that scan code, "a45" Alt with that scan code,
// "mod", "move 3,4", "press 0 3,4", "release 1 3,4", "INT", "TSTP",
// "kitty 31", "mode 1000=2", "DA".
std::string describe(const TerminalInput& in) {
    switch (in.kind) {
        case TerminalInput::Kind::interrupt: return "INT";
        case TerminalInput::Kind::suspend: return "TSTP";
        case TerminalInput::Kind::kittyFlags: return "kitty " + std::to_string(in.value);
        case TerminalInput::Kind::modeReport: return "mode " + std::to_string(in.mode) + "=" + std::to_string(in.value);
        case TerminalInput::Kind::deviceAttributes: return "DA";
        case TerminalInput::Kind::event: break;
    }
    const InputEvent& e = in.event;
    const std::string at = std::to_string(e.column) + "," + std::to_string(e.row);
    switch (e.kind) {
        case Kind::character:
            return "c" + std::to_string(e.character) + (e.shift == Shift::on ? "+" : e.shift == Shift::off ? "-" : "");
        case Kind::special: return "k" + std::to_string(platform::scanCode(e.special, e.held));
        case Kind::alt: return "a" + std::to_string(platform::altScanCode(static_cast<char>(e.character)));
        case Kind::modifier: return "mod";
        case Kind::mouseMove: return "move " + at;
        case Kind::mousePress: return "press " + std::to_string(e.button) + " " + at;
        case Kind::mouseRelease: return "release " + std::to_string(e.button) + " " + at;
    }
    return "?";
}

std::string describe(const std::vector<TerminalInput>& items) {
    std::string text;
    for (const TerminalInput& in : items) text += (text.empty() ? "" : " | ") + describe(in);
    return text;
}

// Feeds the bytes in one piece, then lets every wait run out.
std::string decode(const std::string& bytes, bool kitty = false) {
    InputDecoder decoder;
    decoder.useKittyKeys(kitty);
    std::vector<TerminalInput> out;
    decoder.feed(bytes, 0, out);
    decoder.expire(10'000'000, out);
    return describe(out);
}

struct Case {
    const char* bytes;
    const char* expected;
};

TEST(InputDecoder, KeysAsTyped) {
    // clang-format off
    const Case cases[] = {
        {"a", "c97"},           {"Z", "c90"},        {" ", "c32"},           {"\r", "c13"},
        {"\t", "c9"},           {"\x7f", "c8"},      {"\b", "c8"},           {"\x01", "c1"},
        {"\x1a", "TSTP"},       {"\x03", "INT"},     {"\x1b", "c27"},        {"\xc3\xa9", "c130"},  // é
        {"\xe2\x96\x88", "c219"},                                                                  // full block
        {"\xe2\x82\xac", ""},  // the euro sign has no code on the PC
        {"\x1b[A", "k72"},      {"\x1b[B", "k80"},   {"\x1b[C", "k77"},      {"\x1b[D", "k75"},
        {"\x1bOA", "k72"},      {"\x1b[H", "k71"},   {"\x1b[F", "k79"},      {"\x1b[1~", "k71"},
        {"\x1b[4~", "k79"},     {"\x1b[2~", "k82"},  {"\x1b[3~", "k83"},     {"\x1b[5~", "k73"},
        {"\x1b[6~", "k81"},     {"\x1bOP", "k59"},   {"\x1bOS", "k62"},      {"\x1b[15~", "k63"},
        {"\x1b[21~", "k68"},    {"\x1b[23~", "k133"}, {"\x1b[24~", "k134"},  {"\x1b[[A", "k59"},
        {"\x1b[1;5C", "k77"},   {"\x1b[1;2P", "k84"}, {"\x1bx", "a45"},      {"\x1bQ", "a16"},
        {"\x1b" "1", "a120"},   {"\x1b\x1b", "c27 | c27"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << "bytes: " << c.bytes + (c.bytes[0] == 27);
}

// Shift-Tab and the function keys with Shift, Ctrl or Alt, as xterm, rxvt and
// the kitty protocol send them, give the PC's own codes.
TEST(InputDecoder, ShiftedKeys) {
    struct KittyCase {
        const char* bytes;
        bool kitty;
        const char* expected;
    };
    // clang-format off
    const KittyCase cases[] = {
        {"\x1b[Z", false, "k15"},         {"\x1b[1;2Z", false, "k15"},       {"\x1b[9;2u", true, "k15"},
        {"\x1b[9;2:1u", true, "k15"},     {"\x1b[9;2:3u", true, ""},         {"\x1b[9;5u", true, "c9"},
        {"\x1b[1;2P", false, "k84"},      {"\x1b[1;2Q", false, "k85"},       {"\x1b[1;2R", false, "k86"},
        {"\x1b[1;2S", false, "k87"},      {"\x1b[15;2~", false, "k88"},      {"\x1b[21;2~", false, "k93"},
        {"\x1b[1;5P", false, "k94"},      {"\x1b[21;5~", false, "k103"},     {"\x1b[1;3P", false, "k104"},
        {"\x1b[17;3~", false, "k109"},    {"\x1b[21;3~", false, "k113"},     {"\x1b[23;2~", false, "k135"},
        {"\x1b[24;2~", false, "k136"},    {"\x1b[23;5~", false, "k137"},     {"\x1b[24;5~", false, "k138"},
        {"\x1b[23;3~", false, "k139"},    {"\x1b[24;3~", false, "k140"},     {"\x1b[1;7P", false, "k104"},
        {"\x1b[1;6P", false, "k94"},      {"\x1b[1;9P", false, "k59"},       // Meta alone: none of the three
        {"\x1b[1;2:1P", true, "k84"},     {"\x1b[13;5:1~", true, "k96"},     {"\x1b[1;66P", true, "k84"},
        {"\x1b[1;65P", true, "k59"},      // Caps Lock is no Shift
        {"\x1b[11^", false, "k94"},       {"\x1b[15@", false, "k98"},        {"\x1b[25~", false, "k86"},
        {"\x1b[34~", false, "k93"},       {"\x1b[2$", false, "k82"},         {"\x1b[2$a", false, "k82 | c97"},
        {"\x1b[a", false, "k72"},         {"\x1bOd", false, "k75"},          {"\x1b[1;2A", false, "k72"},
    };
    // clang-format on
    for (const KittyCase& c : cases) EXPECT_EQ(decode(c.bytes, c.kitty), c.expected) << "bytes: " << c.bytes + 1;
}

TEST(InputDecoder, SgrMouse) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[<0;10;5M", "press 0 10,5"},      {"\x1b[<0;10;5m", "release 0 10,5"},
        {"\x1b[<2;200;60M", "press 1 200,60"},  {"\x1b[<2;1;1m", "release 1 1,1"},
        {"\x1b[<35;41;12M", "move 41,12"},      {"\x1b[<32;3;4M", "move 3,4"},
        {"\x1b[<1;3;4M", ""},                   {"\x1b[<64;3;4M", ""},  // middle button, wheel
        {"\x1b[<65;3;4M", ""},                  {"\x1b[<128;3;4M", ""},
        {"\x1b[<4;7;8M", "press 0 7,8"},  // with Shift
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << "bytes: " << c.bytes + 1;
}

TEST(InputDecoder, KittyKeys) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[97u", "c97-"},              {"\x1b[97;2u", "c65+"},        {"\x1b[97;;97u", "c97-"},
        {"\x1b[97;2;65u", "c65+"},         {"\x1b[97;65u", "c65-"},       // Caps Lock on
        {"\x1b[97;66u", "c97+"},           {"\x1b[49:33;2u", "c33"},      // Shift and 1: the alternate key
        {"\x1b[27u", "c27"},               {"\x1b[13u", "c13"},           {"\x1b[9u", "c9"},
        {"\x1b[127u", "c8"},               {"\x1b[99;5u", "INT"},         {"\x1b[122;5u", "TSTP"},
        {"\x1b[97;5u", "c1"},              {"\x1b[120;3u", "a45"},        {"\x1b[57441;2u", "mod"},
        {"\x1b[57442;5u", "mod"},          {"\x1b[57441;1:3u", ""},       // release of Shift
        {"\x1b[97;1:3u", ""},              {"\x1b[97;1:2u", "c97-"},      // release, repeat
        {"\x1b[1;1:3A", ""},               {"\x1b[1;1:1A", "k72"},        {"\x1b[57417u", "k75"},
        {"\x1b[57414u", "c13"},            {"\x1b[57400u", "c49"},        {"\x1b[13~", "k61"},
        {"\x1b[57376u", ""},  // F13
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, true), c.expected) << "bytes: " << c.bytes + 1;
}

TEST(InputDecoder, AnswersToQueries) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[?31u", "kitty 31"},
        {"\x1b[?0u", "kitty 0"},
        {"\x1b[?1000;2$y", "mode 1000=2"},
        {"\x1b[?1006;0$y", "mode 1006=0"},
        {"\x1b[?1;2c", "DA"},
        {"\x1b[?62;22c", "DA"},
        {"\x1bP>|tmux 3.3a\x1b\\", ""},  // a version string is skipped whole
        {"\x1b]11;rgb:0000/0000/0000\a", ""},
        {"\x1b[>0;276;0c", ""},  // secondary attributes
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << "bytes: " << c.bytes + 1;
}

// A terminal that knows mode 1000 but not SGR reports sends the X10 form,
// ESC [ M and three bytes offset by 32, whose release does not say which
// button went up; rxvt's 1015 form has the numbers in decimal.
TEST(InputDecoder, OlderMouseEncodings) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[M *%", "press 0 10,5"},
        {"\x1b[M\"*%", "press 1 10,5"},
        {"\x1b[M *%\x1b[M#*%", "press 0 10,5 | release 0 10,5"},
        {"\x1b[M\"!!\x1b[M#\"!", "press 1 1,1 | release 1 2,1"},
        {"\x1b[M *%\x1b[M\"*%\x1b[M#+&", "press 0 10,5 | press 1 10,5 | release 0 11,6 | release 1 11,6"},
        {"\x1b[M#*%", ""},                       // a release with no button down
        {"\x1b[MC*%", "move 10,5"},              // motion with no button (1003)
        {"\x1b[M@*%", "move 10,5"},              // motion with the left button (1002)
        {"\x1b[M!*%", ""},                       // the middle button
        {"\x1b[M`*%", ""},                       // the wheel
        {"\x1b[M \xff\xff", "press 0 223,223"},  // the last position the form can say
        {"\x1b[M *%a", "press 0 10,5 | c97"},
        {"\x1b[32;10;5M", "press 0 10,5"},
        {"\x1b[34;300;60M", "press 1 300,60"},
        {"\x1b[32;10;5M\x1b[35;11;5M", "press 0 10,5 | release 0 11,5"},
        {"\x1b[67;41;12M", "move 41,12"},
        {"\x1b[96;41;12M", ""},
        {"\x1b[5;41;12M", ""},                   // no offset: not a report
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << "bytes: " << c.bytes + 1;
    // Past the last position xterm sends byte 0: the pointer is further out.
    EXPECT_EQ(decode(std::string("\x1b[M \0%", 6)), "press 0 224,5");
}

// Every split of a stream into two reads decodes as the whole does, as long
// as the second part comes before the wait runs out.
TEST(InputDecoder, SplitAtEveryByte) {
    // clang-format off
    const std::string streams[] = {
        "a\x1b[A\x1b[<0;10;5M\x1b[<0;10;5mb",
        "\xe2\x96\x88\x1b[15~\x1bx\x1b[?1;2c",
        "\x1bP>|tmux 3.3a\x1b\\z\x1b[1;5C",
        "\x1b[97;2;65u\x1b[57441;2u",
        "\x1b[M *%\x1b[M#*%\x1b[32;10;5Mq",
        "\x1b[1;2P\x1b[Z\x1b[11^\x1b[2$",
    };
    // clang-format on
    for (const std::string& stream : streams) {
        for (bool kitty : {false, true}) {
            const std::string whole = decode(stream, kitty);
            for (std::size_t cut = 1; cut < stream.size(); ++cut) {
                InputDecoder decoder;
                decoder.useKittyKeys(kitty);
                std::vector<TerminalInput> out;
                decoder.feed(stream.substr(0, cut), 0, out);
                decoder.expire(terminal::escapeWaitMicros - 1, out);
                decoder.feed(stream.substr(cut), terminal::escapeWaitMicros - 1, out);
                decoder.expire(10'000'000, out);
                EXPECT_EQ(describe(out), whole) << "cut at " << cut;
                EXPECT_EQ(decoder.pendingBytes(), 0u);
            }
        }
    }
}

// Without the kitty protocol a lone Escape is the key once 25 ms pass; after
// "ESC [" the rest may take longer. With it, a lone ESC byte is never a key.
TEST(InputDecoder, EscapeWaits) {
    InputDecoder decoder;
    std::vector<TerminalInput> out;
    decoder.feed("\x1b", 1000, out);
    ASSERT_TRUE(decoder.deadline());
    EXPECT_EQ(*decoder.deadline(), 1000 + terminal::escapeWaitMicros);
    decoder.expire(1000 + terminal::escapeWaitMicros - 1, out);
    EXPECT_EQ(describe(out), "");
    decoder.feed("[", 20'000, out);
    decoder.expire(1000 + terminal::escapeWaitMicros + 1, out);
    EXPECT_EQ(describe(out), "");  // the longer wait of a sequence under way
    decoder.feed("B", 200'000, out);
    EXPECT_EQ(describe(out), "k80");
    out.clear();
    decoder.feed("\x1b", 300'000, out);
    decoder.expire(300'000 + terminal::escapeWaitMicros, out);
    EXPECT_EQ(describe(out), "c27");
    EXPECT_FALSE(decoder.deadline());

    InputDecoder kitty;
    kitty.useKittyKeys(true);
    out.clear();
    kitty.feed("\x1b", 0, out);
    kitty.expire(terminal::escapeWaitMicros, out);
    EXPECT_EQ(describe(out), "");
    kitty.feed("[27u", terminal::escapeWaitMicros, out);
    EXPECT_EQ(describe(out), "c27");
}

// Broken and unknown sequences are dropped without losing what follows.
TEST(InputDecoder, Garbage) {
    // clang-format off
    const Case cases[] = {
        {"\x1b[99;99;99Xa", "c97"},
        {"\x1b[12\x01" "b", "c1 | c98"},
        {"\x80\xbf" "c", "c99"},
        {"\xe2\x96" "d", "c100"},
        {"\x1b[<0;5Me", "press 0 5,1 | c101"},
        {"\x1b[?$yf", "mode 0=0 | c102"},
        {"\x1bOZg", "c103"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << "bytes: " << c.bytes + 1;
    // A sequence that never ends is dropped rather than kept for ever.
    InputDecoder decoder;
    std::vector<TerminalInput> out;
    decoder.feed("\x1b[" + std::string(5000, '1'), 0, out);
    EXPECT_LT(decoder.pendingBytes(), 300u);
    decoder.feed("h", 0, out);
    EXPECT_EQ(describe(out), "c104");
}

}  // namespace
