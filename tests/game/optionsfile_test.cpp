// OPTIONS.DAT: the two 16-bit numbers read, the line written, and the
// failures that end the program.
#include <gtest/gtest.h>

#include <optional>

#include "game/optionsfile.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/tempfolder.h"

namespace {

// Presses a key once the failure report asks for one.
void answerTheFailureReport(headless::HeadlessFrontEnd& fe) {
    // The prompt is looked for on all 25 rows, so the tests do not depend on where the report
    // lands. Until it shows, nothing is pressed, and a reading that succeeds gets no key.
    for (int row = 1; row <= 25; ++row)
        if (fe.textAt(row, 1, 31) == "Hit any key to return to system") {
            fe.inject(headless::keyOf("SPACE"));
            return;
        }
}

// What one reading left behind. The two numbers stay 0 when the program ends before the body can
// copy them out of `game`.
struct Reading {
    int exitStatus;
    std::int16_t minutes, speedCount;
    std::string screen;  // all rows, for the failure message
};

// A null `bytes` leaves the folder without OPTIONS.DAT, which keeps the missing file apart from
// one that is there but empty.
Reading readFrom(const TempFolder& folder, const std::string* bytes) {
    if (bytes != nullptr) folder.write("OPTIONS.DAT", *bytes);
    headless::HeadlessFrontEnd fe;
    fe.player = answerTheFailureReport;
    Reading r{};
    const headless::RunResult result = testkit::runBody(fe, [&] {
        // The state is global, so it is made new for each reading; otherwise numbers left by the
        // case before could pass for ones just read.
        game = GameState{};
        readOptions();
        r.minutes = game.savedMinutes;
        r.speedCount = game.savedSpeedCount;
    });
    // A run without an exit status becomes -1, which matches neither the 0 nor the 1 that the
    // tests expect.
    r.exitStatus = result.exitStatus.value_or(-1);
    for (int row = 1; row <= 25; ++row) r.screen += fe.textAt(row, 1, 80) + "\n";
    return r;
}

TEST(ReadOptions, TakesTheTwoNumbersInOrder) {
    struct Case {
        std::string bytes;
        std::int16_t minutes, speedCount;
    };
    // A comma or a line end parts the numbers, the last line may lack its end, and whatever
    // follows the second number is ignored. -32768 and 32767 are the two ends of the 16-bit range.
    const Case cases[] = {
        {"5,14000\r\n", 5, 14000},      {"1,4000\r\n", 1, 4000},        {"0,0\r\n", 0, 0},
        {"15\r\n18000\r\n", 15, 18000}, {"3,9000\r\n9,9\r\n", 3, 9000}, {"-32768,32767\r\n", -32768, 32767},
        {"7,12000", 7, 12000},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const Reading r = readFrom(folder, &c.bytes);
        EXPECT_EQ(r.exitStatus, 0) << c.bytes << r.screen;
        EXPECT_EQ(r.minutes, c.minutes) << c.bytes;
        EXPECT_EQ(r.speedCount, c.speedCount) << c.bytes;
        EXPECT_EQ(folder.read("OPTIONS.DAT"), c.bytes) << "reading leaves the file as it was";
    }
}

TEST(ReadOptions, EndsWithTheFailureReport) {
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "File not found"},
        {"one number", std::string("7\r\n"), "Input past end of file"},
        {"an empty file", std::string(""), "Input past end of file"},
        {"minutes beyond 16 bits", std::string("32768,4000\r\n"), "Overflow"},
        {"speed beyond 16 bits", std::string("1,70000\r\n"), "Overflow"},
        {"below 16 bits", std::string("-32769,4000\r\n"), "Overflow"},
        {"beyond 32 bits", std::string("1,99999999999\r\n"), "Overflow"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const Reading r = readFrom(folder, c.bytes ? &*c.bytes : nullptr);
        EXPECT_EQ(r.exitStatus, 1) << c.what;
        // The message must fill its row: "File not found" has 14 characters, so 66 blanks follow
        // to make 80. The prompt then has to start in column 1 of the very next row.
        EXPECT_NE(r.screen.find(std::string(c.message) + std::string(80 - std::string(c.message).size(), ' ') +
                                "\nHit any key to return to system"),
                  std::string::npos)
            << c.what << "\n"
            << r.screen;
        if (c.bytes) {
            EXPECT_EQ(folder.read("OPTIONS.DAT"), *c.bytes) << c.what << ": the file is left alone";
        }
    }
}

// The numbers to save come from gameMinutes and speedCount, not from the savedMinutes and
// savedSpeedCount that readOptions fills.
std::string savedBytes(TempFolder& folder, std::int16_t minutes, std::int16_t speedCount) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [&] {
        game = GameState{};
        game.gameMinutes = minutes;
        game.speedCount = speedCount;
        saveOptions();
    });
    return folder.read("OPTIONS.DAT");
}

TEST(SaveOptions, WritesOneLineOfMinutesAndSpeedCount) {
    TempFolder folder;
    // The four saves share one folder, so each must also replace the line before it: "15,0" is
    // shorter than "5,14000", and bytes left over from the longer line would show.
    EXPECT_EQ(savedBytes(folder, 1, 4000), "1,4000\r\n");
    EXPECT_EQ(savedBytes(folder, 5, 14000), "5,14000\r\n");
    EXPECT_EQ(savedBytes(folder, 15, 0), "15,0\r\n");
    EXPECT_EQ(savedBytes(folder, -1, 18000), "-1,18000\r\n");
}

TEST(SaveOptions, ReplacesTheOldFileWholeAndLeavesNothingElse) {
    TempFolder folder;
    folder.write("OPTIONS.DAT", "12,9000\r\n");
    EXPECT_EQ(savedBytes(folder, 3, 16000), "3,16000\r\n");
    // The whole listing is compared, so a temporary or backup file left by the save would fail
    // here.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"OPTIONS.DAT"});
}

}  // namespace
