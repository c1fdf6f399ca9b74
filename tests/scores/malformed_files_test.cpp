// OPTIONS.DAT and TOPSCORE.DAT as anything might leave them: each reading
// gives the game's numbers or ends with the failure report, never a crash or
// a hang. Text that is not a number reads as the number it begins with, or 0
// (so a byte-order mark makes the first number 0); values are taken as they
// are, except that OPTIONS.DAT's two are 16-bit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "game/optionsfile.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "scores/topscorefile.h"
#include "scores/toptenscreen.h"
#include "state/gamestate.h"
#include "tests/support/tempfolder.h"

namespace {

std::string numbersRead;

void readOptionsFile() {
    readOptions();
    numbersRead = std::to_string(game.savedMinutes) + "," + std::to_string(game.savedSpeedCount);
    endProgram();
}

void readTopTenFile() {
    numbersRead.clear();
    for (const std::int32_t score : readTopTen())
        numbersRead += (numbersRead.empty() ? "" : ",") + std::to_string(score);
    endProgram();
}

// The numbers read, or the failure report's message.
std::string outcome(void (*program)()) {
    numbersRead.clear();
    game = GameState{};
    headless::HeadlessFrontEnd frontEnd;
    frontEnd.add(headless::Trigger::whenText(2, 1, "Hit any key to return to system"), {});
    frontEnd.add(headless::Trigger::afterDelay(headless::seconds(0.5)), {headless::keyOf("SPACE")});
    const headless::RunResult result = headless::run(frontEnd, program);
    if (result.exitStatus == 0) return numbersRead;
    std::string message = frontEnd.textAt(1, 1, 40);
    message.erase(message.find_last_not_of(' ') + 1);
    return result.exitStatus == 1 ? message : "not ended: " + result.stopReason;
}

std::string repeated(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += piece;
    return all;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string options;  // numbers or message
    std::string topTen;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const std::string pastEnd = "Input past end of file";

const Case cases[] = {
    {"empty", "", pastEnd, pastEnd},
    {"only line ends", "\r\n\r\n\r\n", pastEnd, pastEnd},
    {"one number", "5\r\n", pastEnd, pastEnd},
    {"extra numbers", "5,14000,7,8,9,10,11,12,13,14,15\r\n", "5,14000", "5,14000,7,8,9,10,11,12,13,14"},
    {"empty fields", ",,,,,,,,,,\r\n", "0,0", "0,0,0,0,0,0,0,0,0,0"},
    {"letters", "a,b,c,d,e,f,g,h,i,j\r\n", "0,0", "0,0,0,0,0,0,0,0,0,0"},
    {"numbers then letters", "12ab,3x4\r\n", "12,3", pastEnd},
    {"signs", "-5,+14000,--3,+-2,-0,- 7,1-2,+,-,9\r\n", "-5,14000", "-5,14000,0,0,0,0,1,0,0,9"},
    {"blanks", " 5 ,\t14000\t\r\n", "5,14000", pastEnd},
    {"beyond 16 bits", "70000,-70000,2147483647,-2147483648,1,2,3,4,5,6\r\n", "Overflow",
     "70000,-70000,2147483647,-2147483648,1,2,3,4,5,6"},
    {"beyond 32 bits", "2147483648,1,2,3,4,5,6,7,8,9\r\n", "Overflow", "Overflow"},
    {"a hundred thousand digits", std::string(100'000, '9'), "Overflow", "Overflow"},
    {"byte 26", "5,14000\x1a,1,2,3,4,5,6,7,8\r\n", "5,14000", pastEnd},
    {"byte 26 first",
     "\x1a"
     "5,14000\r\n",
     pastEnd, pastEnd},
    {"NUL bytes", std::string("5\0,14000\0\r\n", 11), "5,14000", pastEnd},
    {"only NUL bytes", std::string(10, '\0'), pastEnd, pastEnd},
    {"line feeds only", "10\n9\n8\n7\n6\n5\n4\n3\n2\n1\n", "10,9", "10,9,8,7,6,5,4,3,2,1"},
    {"carriage returns only", "10\r9\r8\r7\r6\r5\r4\r3\r2\r1\r", "10,9", "10,9,8,7,6,5,4,3,2,1"},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "5,14000\r\n",
     "0,14000", pastEnd},
    {"long line of numbers", repeated("7,", 50'000), "7,7", "7,7,7,7,7,7,7,7,7,7"},
    {"numbers beyond 64 KB", repeated("\r\n", 40'000) + "5,14000\r\n", pastEnd, pastEnd},
};

}  // namespace

class MalformedFile : public ::testing::TestWithParam<Case> {};

TEST_P(MalformedFile, AsOptions) {
    TempFolder folder;
    folder.write("OPTIONS.DAT", GetParam().bytes);
    EXPECT_EQ(outcome(readOptionsFile), GetParam().options);
    EXPECT_EQ(folder.read("OPTIONS.DAT"), GetParam().bytes) << "reading changes nothing";
}

TEST_P(MalformedFile, AsTopTen) {
    TempFolder folder;
    folder.write("TOPSCORE.DAT", GetParam().bytes);
    EXPECT_EQ(outcome(readTopTenFile), GetParam().topTen);
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), GetParam().bytes) << "reading changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

// What is not a file of bytes is refused at once with the failure report.
TEST(NotAFile, IsRefusedWithTheFailureReport) {
    struct Kind {
        const char* what;
        void (*make)(const char* name);
    };
    const Kind kinds[] = {
        {"FIFO", [](const char* name) { ::mkfifo(name, 0644); }},
        {"device", [](const char* name) { (void)::symlink("/dev/zero", name); }},
        {"folder", [](const char* name) { ::mkdir(name, 0755); }},
    };
    for (const Kind& kind : kinds) {
        TempFolder folder;
        kind.make("OPTIONS.DAT");
        kind.make("TOPSCORE.DAT");
        EXPECT_EQ(outcome(readOptionsFile), "Path/File access error") << kind.what;
        EXPECT_EQ(outcome(readTopTenFile), "Path/File access error") << kind.what;
    }
}

// The top ten screen clears the game's screen to white on black before it
// reads the table, so a failure report stands alone on a clean screen.
TEST(TopTenFailure, IsReportedOnAClearedScreen) {
    TempFolder folder;  // no TOPSCORE.DAT
    headless::HeadlessFrontEnd frontEnd;
    frontEnd.add(headless::Trigger::whenText(2, 1, "Hit any key to return to system"), {});
    frontEnd.add(headless::Trigger::afterDelay(headless::seconds(0.5)), {headless::keyOf("SPACE")});
    const headless::RunResult result = headless::run(frontEnd, [] {
        setColour(14, 1);
        for (int row = 1; row <= 25; ++row) {
            moveCursor(row, 1);
            writeText(std::string(row == 25 ? 79 : 80, '#'), stay);
        }
        updateTopTen(1000);
    });
    ASSERT_EQ(result.exitStatus, 1) << result.stopReason;
    EXPECT_EQ(frontEnd.textAt(1, 1, 14), "File not found");
    const platform::Cell blank{};
    for (int row = 3; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(frontEnd.screen().cell(row, column), blank) << row << "," << column;
}
