// The data files: line format, reading, failure messages, safe replacement.
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "platform/console.h"
#include "platform/datafile.h"
#include "platform/headless/headless.h"
#include "tests/support/tempfolder.h"


TEST(DataFile, LineFormat) {
    EXPECT_EQ(platform::formatNumberLine({5, 14000}), "5,14000\r\n");
    EXPECT_EQ(platform::formatNumberLine({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "0,0,0,0,0,0,0,0,0,0\r\n");
    EXPECT_EQ(platform::formatNumberLine({-12, 2147483647}), "-12,2147483647\r\n");
}

TEST(DataFile, ReadingNumbers) {
    struct Case {
        std::string bytes;
        std::vector<std::int32_t> numbers;
        std::string failure;  // after the numbers
    };
    const Case cases[] = {
        {"5,14000\r\n", {5, 14000}, "Input past end of file"},
        {"1,2\r\n3,4\r\n", {1, 2, 3, 4}, "Input past end of file"},
        {"-7\r\n", {-7}, "Input past end of file"},
        {"1,2\x1a" "3,4\r\n", {1, 2}, "Input past end of file"},  // byte 26 ends the file
        {"1,,2\r\n", {1, 0, 2}, "Input past end of file"},
        {" 42 , 7", {42, 7}, "Input past end of file"},
        {"2147483647,-2147483648", {2147483647, INT32_MIN}, "Input past end of file"},
        {"2147483648", {}, "Overflow"},
        {"99999999999999999999", {}, "Overflow"},
        {"", {}, "Input past end of file"},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        for (std::int32_t n : c.numbers) {
            platform::NumberRead read = platform::readNumberAt(c.bytes, at);
            EXPECT_EQ(read.failure, "") << c.bytes;
            EXPECT_EQ(read.value, n) << c.bytes;
        }
        EXPECT_EQ(platform::readNumberAt(c.bytes, at).failure, c.failure) << c.bytes;
    }
}

TEST(DataFile, FailureMessages) {
    EXPECT_EQ(platform::failureMessage(ENOENT, true), "File not found");
    EXPECT_EQ(platform::failureMessage(ENOENT, false), "Path not found");
    EXPECT_EQ(platform::failureMessage(EACCES, true), "Permission denied");
    EXPECT_EQ(platform::failureMessage(ENOSPC, false), "Disk full");
    EXPECT_EQ(platform::failureMessage(EMFILE, true), "Too many files");
    EXPECT_EQ(platform::failureMessage(EIO, false), "Device I/O error");
}

TEST(DataFile, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
    TempFolder folder;
    folder.write("TOPSCORE.DAT", "9,8,7,6,5,4,3,2,1,0\r\n");
    int calls = 0;
    auto failing = [&](int fd, const char* data, unsigned long) -> long {
        if (++calls == 1) return ::write(fd, data, 3);  // part of the file, then the disk is full
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", "10,9,8,7,6,5,4,3,2,1\r\n", failing), "Disk full");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), "9,8,7,6,5,4,3,2,1,0\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"TOPSCORE.DAT"}) << "no temporary file left";

    EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", "10,9,8,7,6,5,4,3,2,1\r\n"), "");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), "10,9,8,7,6,5,4,3,2,1\r\n");
}

namespace {
std::vector<std::int32_t> numbersRead;
void readThree() {
    DataFile f = openForReading("NUMBERS.DAT");
    for (int i = 0; i < 3; ++i) numbersRead.push_back(readNumber(f));
    closeFile(f);
    endProgram();
}
void writeOptions() {
    DataFile f = openForWriting("OPTIONS.DAT");
    writeNumbers(f, {1, 4000});
    closeFile(f);
    endProgram();
}
}  // namespace

TEST(DataFile, FailureReportEndsTheProgramWithStatusOne) {
    struct Case {
        const char* content;  // nullptr: no file
        const char* message;
    };
    const Case cases[] = {{nullptr, "File not found"}, {"1,2\r\n", "Input past end of file"},
                          {"1,99999999999,3\r\n", "Overflow"}};
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.content) folder.write("NUMBERS.DAT", c.content);
        numbersRead.clear();
        headless::HeadlessFrontEnd fe;
        // Keys typed before the report are discarded: the key comes after it.
        fe.add(headless::Trigger::atTime(0), {headless::keyOf("ENTER")});
        fe.add(headless::Trigger::whenText(2, 1, "Hit any key to return to system"), {});
        fe.add(headless::Trigger::afterDelay(headless::seconds(0.5)), {headless::keyOf("SPACE")});
        auto result = headless::run(fe, readThree);
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_EQ(fe.textAt(1, 1, static_cast<int>(std::string(c.message).size())), c.message);
        if (c.content) {
            EXPECT_EQ(folder.read("NUMBERS.DAT"), c.content) << "reading changes nothing";
        }
    }
}

TEST(DataFile, WritingReplacesTheFileWithExactlyOneLine) {
    TempFolder folder;
    folder.write("OPTIONS.DAT", "5,14000\r\n");
    headless::HeadlessFrontEnd fe;
    auto result = headless::run(fe, writeOptions);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(folder.read("OPTIONS.DAT"), "1,4000\r\n");
}
