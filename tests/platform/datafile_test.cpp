// The data files: line format, reading, failure messages, safe replacement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/console.h"
#include "platform/datafile.h"
#include "platform/headless/headless.h"
#include "tests/support/child.h"
#include "tests/support/tempfolder.h"

// Checks how numbers are written to and read from text files, and that a save either puts the
// whole new contents in place or leaves the old file as it was. The first tests work on strings
// alone; the later ones make a TempFolder and then use plain relative names, so the folder has to
// exist before the first file call. Small programs run under the headless front end, which
// supplies keys and shows the screen. Saves that are killed, limited or run as another user happen
// in a Child, whose result text comes back to the test for comparison.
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
    // Line ends separate numbers just as commas do, spaces around a number are skipped, and an
    // empty field counts as 0, so "1,,2" gives 1, 0, 2. The limits of 32 bits are read exactly,
    // and one more than the largest is an overflow. The literal with byte 26 is split in two
    // because the 3 after it would otherwise be taken as a further hex digit.
    const Case cases[] = {
        {"5,14000\r\n", {5, 14000}, "Input past end of file"},
        {"1,2\r\n3,4\r\n", {1, 2, 3, 4}, "Input past end of file"},
        {"-7\r\n", {-7}, "Input past end of file"},
        {"1,2\x1a"
         "3,4\r\n",
         {1, 2},
         "Input past end of file"},  // byte 26 ends the file
        {"1,,2\r\n", {1, 0, 2}, "Input past end of file"},
        {" 42 , 7", {42, 7}, "Input past end of file"},
        {"2147483647,-2147483648", {2147483647, INT32_MIN}, "Input past end of file"},
        {"2147483648", {}, "Overflow"},
        {"99999999999999999999", {}, "Overflow"},
        {"", {}, "Input past end of file"},
    };
    for (const Case& c : cases) {
        // Carried from call to call: each read starts where the one before it stopped.
        std::size_t at = 0;
        for (std::int32_t n : c.numbers) {
            platform::NumberRead read = platform::readNumberAt(c.bytes, at);
            EXPECT_EQ(read.failure, "") << c.bytes;
            EXPECT_EQ(read.value, n) << c.bytes;
        }
        // One read more than the numbers listed, which has to fail with the case's message.
        EXPECT_EQ(platform::readNumberAt(c.bytes, at).failure, c.failure) << c.bytes;
    }
}

TEST(DataFile, FailureMessages) {
    // The second argument decides between the two messages for the same ENOENT.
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
    // The first call really writes three bytes and reports them, so replaceFile has to call again
    // for the rest, and that second call fails. The old file can only stay whole if those three
    // bytes went to a different file.
    auto failing = [&](int fd, const char* data, unsigned long) -> long {
        if (++calls == 1) return ::write(fd, data, 3);  // part of the file, then the disk is full
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", "10,9,8,7,6,5,4,3,2,1\r\n", nullptr, {failing, {}}), "Disk full");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), "9,8,7,6,5,4,3,2,1,0\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"TOPSCORE.DAT"}) << "no temporary file left";

    // The same save with the ordinary writer: the failed attempt left nothing behind that stops
    // the next one.
    EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", "10,9,8,7,6,5,4,3,2,1\r\n"), "");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), "10,9,8,7,6,5,4,3,2,1\r\n");
}

namespace {
// readThree takes no arguments and returns nothing, so its numbers go here; the test empties it
// before each run.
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
    // Each case fails at a different point of readThree: the first on opening, the second on the
    // third number, the third on the second number.
    const Case cases[] = {
        {nullptr, "File not found"}, {"1,2\r\n", "Input past end of file"}, {"1,99999999999,3\r\n", "Overflow"}};
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.content) folder.write("NUMBERS.DAT", c.content);
        numbersRead.clear();
        headless::HeadlessFrontEnd fe;
        // Keys typed before the report are discarded: the key comes after it.
        fe.add(headless::Trigger::atTime(0), {headless::keyOf("ENTER")});
        // Sends no key: it marks the moment the prompt stands on row 2, so that the SPACE half a
        // second later comes after the report.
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
    // The new line is 8 bytes and the old one 9, so writing over the old file without shortening
    // it would leave a stray byte at the end.
    auto result = headless::run(fe, writeOptions);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(folder.read("OPTIONS.DAT"), "1,4000\r\n");
}

namespace {

// The two tables differ from the first character on and in length, 21 bytes against 22, so a
// partly written file matches neither.
const std::string oldTable = "9,8,7,6,5,4,3,2,1,0\r\n";
const std::string newTable = "10,9,8,7,6,5,4,3,2,1\r\n";

// Uses lstat, so a symbolic link is described itself and not the file it names; the link test
// depends on that. A path that is not there gives inode 0.
struct stat statOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) info.st_ino = 0;
    return info;
}

// Sorted because a directory is listed in no particular order, and the tests compare whole lists.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

// Root passes every permission check, so the saves run as the user nobody
// when the tests run as root (as CI does), in a folder of root's; otherwise as
// the user running them, in their own.
struct PermissionCase {
    const char* what;
    bool othersFile;  // the file stays root's, or else becomes the saver's
    // Decides whether a temporary file can be created beside the data file and renamed over it.
    mode_t folderMode;
    const char* before;  // nullptr: no file
    mode_t fileMode;
    // The message expected from both checkWritable and replaceFile; empty when the save succeeds.
    std::string failure;
    const char* after;  // nullptr: no file
    bool inPlace;       // the same file written over, not replaced
};

// GoogleTest finds this by the argument's type and prints the case's words in a failure, instead
// of the bytes of the struct.
void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.what; }

class DataFilePermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(DataFilePermissions, AreThoseOfAPlainWrite) {
    const PermissionCase& c = GetParam();
    TempFolder folder;
    ::chmod(".", 0755);
    // The file gets a folder of its own, whose mode can be tightened without touching the
    // temporary folder around it. The umask may reduce the mode given here; the chmod after the
    // file is written sets the one that counts.
    ASSERT_EQ(::mkdir("shared", 0777), 0);
    const std::string path = "shared/TOPSCORE.DAT";
    if (c.before) {
        folder.write(path, c.before);
        ::chmod(path.c_str(), c.fileMode);
        // Only root can give a file away; 65534 is the user nobody, as whom the save then runs.
        // Without root the file already belongs to the user who saves.
        if (!c.othersFile && ::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
    }
    ::chmod("shared", c.folderMode);
    // Taken once the owner and modes are final, so that any difference afterwards comes from the
    // save.
    const struct stat before = statOf(path);

    Child save(
        [&] {
            // checkWritable has to foretell what replaceFile then does, so it is asked first. If
            // the two disagree, both texts are returned, and that matches no expected message.
            const std::string check = platform::checkWritable(path);
            const std::string replace = platform::replaceFile(path, newTable);
            return check == replace ? check : "checkWritable: " + check + ", replaceFile: " + replace;
        },
        {.unprivileged = true});
    EXPECT_EQ(save.result(), c.failure);

    // Read before the folder is opened up again. Opening it is needed because an ordinary user
    // cannot remove a file from a folder of mode 0555.
    const struct stat after = statOf(path);
    ::chmod("shared", 0777);
    if (c.after) {
        EXPECT_EQ(folder.read(path), c.after);
        EXPECT_EQ(namesIn("shared"), std::vector<std::string>{"TOPSCORE.DAT"}) << "no temporary file left";
    } else {
        EXPECT_EQ(namesIn("shared"), std::vector<std::string>{});
    }
    if (c.before) {
        // A replacement is a new file, so its mode has to be carried over: the file of mode 0640
        // must still be 0640 afterwards.
        EXPECT_EQ(after.st_mode, before.st_mode) << "keeps its permissions";
        EXPECT_EQ(after.st_uid, before.st_uid) << "keeps its owner";
        EXPECT_EQ(after.st_gid, before.st_gid) << "keeps its group";
        if (c.inPlace) {
            // The same inode means the old file was written over; a rename would have brought in
            // the inode of the temporary file.
            EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        }
    }
}

// The write-protected files lie in a folder open to all, where a rename would succeed because it
// asks only for rights on the folder; the save must still refuse, as a plain write would. The
// writable file in the 0555 folder is the reverse: no temporary file can be made there, so it is
// written in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFilePermissions,
    ::testing::Values(PermissionCase{"another's write-protected file", true, 0777, "1,2\r\n", 0444, "Permission denied",
                                     "1,2\r\n", true},
                      PermissionCase{"own write-protected file", false, 0777, "1,2\r\n", 0444, "Permission denied",
                                     "1,2\r\n", true},
                      PermissionCase{"writable file in a folder that is not", true, 0555, "1,2\r\n", 0666, "",
                                     "10,9,8,7,6,5,4,3,2,1\r\n", true},
                      PermissionCase{"own file", false, 0777, "1,2\r\n", 0640, "", "10,9,8,7,6,5,4,3,2,1\r\n", false},
                      PermissionCase{"new file in a folder that is not writable", false, 0555, nullptr, 0,
                                     "Permission denied", nullptr, false},
                      PermissionCase{"new file", false, 0777, nullptr, 0, "", "10,9,8,7,6,5,4,3,2,1\r\n", false}),
    [](const auto& info) {
        // GoogleTest does not take spaces or punctuation in a test name, so only letters and
        // digits are kept: "own file" becomes "ownfile". The descriptions must still differ after
        // that, as names may not repeat.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// Another user's file that this one may write (a shared scores file): a
// replacement would take it over, so it is written in place and stays theirs.
TEST(DataFile, AnotherUsersWritableFileStaysTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own a file that the user nobody then saves";
    TempFolder folder;
    ::chmod(".", 0777);
    folder.write("TOPSCORE.DAT", oldTable);
    ::chmod("TOPSCORE.DAT", 0666);
    const struct stat before = statOf("TOPSCORE.DAT");
    // The folder is open to all, so a replacement would be possible here. The unchanged inode and
    // user 0 below show that the owner decides, not the folder.
    Child save([] { return platform::replaceFile("TOPSCORE.DAT", newTable); }, {.unprivileged = true});
    EXPECT_EQ(save.result(), "");
    const struct stat after = statOf("TOPSCORE.DAT");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), newTable);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"TOPSCORE.DAT"});
}

// A data file that is a symbolic link: the file it names gets the new
// contents (beside which the temporary file is written), the link stays.
TEST(DataFile, ALinkIsFollowedAndKept) {
    struct Case {
        const char* what;
        // Made from first to last. A link may be made before its target exists, so the chain can
        // start at its outer end.
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        std::string file;                                        // where the data ends up
        bool fileExists;
    };
    const Case cases[] = {
        {"relative", {{"TOPSCORE.DAT", "keep/scores"}}, "keep/scores", true},
        {"chain", {{"TOPSCORE.DAT", "middle"}, {"middle", "keep/scores"}}, "keep/scores", true},
        {"absolute", {{"TOPSCORE.DAT", "@/keep/scores"}}, "keep/scores", true},
        {"to a file not there yet", {{"TOPSCORE.DAT", "keep/scores"}}, "keep/scores", false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string here = std::filesystem::current_path();
        ASSERT_EQ(::mkdir("keep", 0755), 0);
        if (c.fileExists) folder.write(c.file, oldTable);
        for (const auto& [name, target] : c.links) {
            // The path of the temporary folder is known only at run time, so a leading @ stands
            // for it: "@/keep/scores" becomes that path followed by "/keep/scores".
            const std::string to = target[0] == '@' ? here + target.substr(1) : target;
            ASSERT_EQ(::symlink(to.c_str(), name.c_str()), 0) << c.what;
        }
        // Asked before the save, so in the last case it has to accept a link whose target does not
        // exist yet.
        EXPECT_EQ(platform::checkWritable("TOPSCORE.DAT"), "") << c.what;
        EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", newTable), "") << c.what;
        EXPECT_EQ(folder.read(c.file), newTable) << c.what;
        for (const auto& [name, target] : c.links) EXPECT_TRUE(S_ISLNK(statOf(name).st_mode)) << c.what << " " << name;
        // The temporary file is written in this folder, beside the real file, and must be gone
        // from it after the rename.
        EXPECT_EQ(namesIn("keep"), std::vector<std::string>{"scores"}) << c.what;
        std::string read;
        EXPECT_EQ(platform::readWholeFile("TOPSCORE.DAT", read), newTable) << c.what;
    }
}

// A save killed before its rename leaves the old file whole and one
// temporary file, which the next save takes over: however many saves are
// killed, no more than one is ever left.
TEST(DataFile, KilledSavesLeaveTheOldFileAndNoPileOfTemporaryFiles) {
    TempFolder folder;
    folder.write("TOPSCORE.DAT", oldTable);
    // SIGKILL cannot be caught, so no clean-up code gets to run in the child.
    const std::function<void()> killedBeforeRename = [] { ::raise(SIGKILL); };
    // Leaves three bytes in the temporary file before the kill. The return is reached only if the
    // write itself falls short.
    const auto killedWhileWriting = [](int fd, const char* data, unsigned long) -> long {
        if (::write(fd, data, 3) == 3) ::raise(SIGKILL);
        return -1;
    };
    // Even rounds die with the temporary file complete, odd ones with three bytes in it, so later
    // saves meet both kinds of leftover. The seams are made anew in each round, so only one of
    // them is set.
    for (int kill = 0; kill < 6; ++kill) {
        platform::ReplaceSeams seams;
        if (kill % 2 == 0)
            seams.beforeRename = killedBeforeRename;
        else
            seams.writeSome = killedWhileWriting;
        Child save([&] { return platform::replaceFile("TOPSCORE.DAT", newTable, nullptr, seams); });
        EXPECT_EQ(save.result(), "killed by signal 9");
        EXPECT_EQ(folder.read("TOPSCORE.DAT"), oldTable);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"TOPSCORE.DAT", "TOPSCORE.DAT.tmp"}));
    }
    // An undisturbed save also has to cope with the leftover of the last kill, and its rename
    // takes the temporary name away.
    EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", newTable), "");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), newTable);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"TOPSCORE.DAT"});
}

// Whatever stands at the temporary name is not written through: a link
// there is removed, the file it names untouched.
TEST(DataFile, ALinkAtTheTemporaryNameIsNotFollowed) {
    TempFolder folder;
    folder.write("TOPSCORE.DAT", oldTable);
    folder.write("other", "keep me");
    ASSERT_EQ(::symlink("other", "TOPSCORE.DAT.tmp"), 0);
    EXPECT_EQ(platform::replaceFile("TOPSCORE.DAT", newTable), "");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), newTable);
    EXPECT_EQ(folder.read("other"), "keep me");
    // The link's name is gone from the list, while the file it pointed to is still there.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"TOPSCORE.DAT", "other"}));
}

// Two programs each adding one to a number many times, each holding the file
// from reading it to replacing it: no addition is lost.
TEST(DataFile, HoldingTheFileLosesNoUpdateOfAnotherProgram) {
    TempFolder folder;
    folder.write("COUNT.DAT", "0\r\n");
    constexpr int rounds = 150;
    // Keeps both children waiting until each has been started; otherwise the first could finish
    // its rounds before the second began, and nothing would be tested.
    StartingGate gate;
    auto addOne = [&] {
        gate.wait();
        for (int i = 0; i < rounds; ++i) {
            // Taken before the read and kept until after the replacement. If both programs could
            // read 7 before either wrote, both would write 8 and one addition would be lost. Being
            // declared inside the loop, the hold ends with each round and the other program gets
            // its turn.
            platform::FileHold hold = platform::holdFile("COUNT.DAT");
            std::string failure;
            const auto bytes = platform::readWholeFile("COUNT.DAT", failure, true);
            if (!bytes) return failure;
            std::size_t at = 0;
            const platform::NumberRead count = platform::readNumberAt(*bytes, at);
            if (!count.failure.empty()) return count.failure;
            // The hold already taken is handed over, where the other saves here pass none.
            failure = platform::replaceFile("COUNT.DAT", platform::formatNumberLine({count.value + 1}), &hold);
            if (!failure.empty()) return failure;
        }
        // A word of its own, so that success cannot be confused with a failure text.
        return std::string("done");
    };
    Child first(addOne), second(addOne);
    gate.go();
    EXPECT_EQ(first.result(), "done");
    EXPECT_EQ(second.result(), "done");
    // Two programs of 150 rounds each make 300.
    EXPECT_EQ(folder.read("COUNT.DAT"), platform::formatNumberLine({2 * rounds}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"COUNT.DAT"});
}

// Only a regular file is read, without waiting on anything, and only its
// first 64 KB. Each read runs in a child that a hang would get killed.
TEST(DataFile, OnlyTheStartOfARegularFileIsRead) {
    struct Case {
        const char* what;
        std::function<void()> make;  // makes DATA.DAT
        std::string result;
    };
    // Opening a FIFO to read would normally wait for a writer, and /dev/zero never ends, so both
    // must be turned down by their kind. A link to nowhere counts as a missing file. Of the
    // 200,000 bytes only the first 65,536 come back, without an error.
    const Case cases[] = {
        {"FIFO", [] { ::mkfifo("DATA.DAT", 0644); }, "Path/File access error"},
        {"device", [] { (void)::symlink("/dev/zero", "DATA.DAT"); }, "Path/File access error"},
        {"folder", [] { ::mkdir("DATA.DAT", 0755); }, "Path/File access error"},
        {"missing", [] {}, "File not found"},
        {"link to nowhere", [] { (void)::symlink("nowhere", "DATA.DAT"); }, "File not found"},
        {"large", [] { std::ofstream("DATA.DAT") << std::string(200'000, '7'); }, "65536 bytes"},
        {"small", [] { std::ofstream("DATA.DAT") << "5,14000\r\n"; }, "9 bytes"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        c.make();
        // A read that hangs is ended after 10 seconds, and the case then fails on its result text
        // instead of stopping the whole run.
        Child read(
            [] {
                std::string failure;
                const auto bytes = platform::readWholeFile("DATA.DAT", failure);
                return bytes ? std::to_string(bytes->size()) + " bytes" : failure;
            },
            {.deadlineSeconds = 10});
        EXPECT_EQ(read.result(), c.result) << c.what;
    }
}

// A whole file of any size is read, byte for byte; one that cannot be opened
// gives nothing and its error number.
TEST(DataFile, AWholeFileIsReadWhateverItsSize) {
    TempFolder folder;
    std::string large;
    // 7 and 256 have no common factor, so every byte value occurs, among them zero, line ends and
    // byte 26, which ends a file of numbers. The 100,000 bytes also go beyond the 64 KB at which
    // readWholeFile stops.
    for (int i = 0; i < 100'000; ++i) large += static_cast<char>(i * 7 % 256);
    const struct {
        std::string bytes;
        const char* what;
    } cases[] = {{"", "empty"}, {"5,14000\r\n", "small"}, {large, "larger than a read"}};
    for (const auto& c : cases) {
        folder.write("FILE.BIN", c.bytes);
        EXPECT_EQ(platform::readFile("FILE.BIN"), c.bytes) << c.what;
    }
    // Cleared first, so that the ENOENT checked below must come from this call.
    errno = 0;
    EXPECT_EQ(platform::readFile("missing"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

// Beyond the file-size limit a save fails with "Disk full" and the old file
// whole, where SIGXFSZ would end the program.
TEST(DataFile, AFileSizeLimitGivesDiskFullAndKeepsTheOldFile) {
    // Takes both ways of saving: through a temporary file where the folder can be written, and in
    // place where it cannot. The second is the harder one, as the old contents are in the very
    // file being written.
    for (const bool folderWritable : {true, false}) {
        TempFolder folder;
        folder.write("TOPSCORE.DAT", oldTable);
        ::chmod("TOPSCORE.DAT", 0666);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown("TOPSCORE.DAT", 65534, 65534), 0);  // replaced, not written in place
        }
        ::chmod(".", folderWritable ? 0777 : 0555);
        Child save(
            [] {
                // Ten bytes are fewer than the 22 of the new table. The limit is set inside the
                // child, so the test program keeps its own. If the signal ended the child, its
                // result would name the signal instead of "Disk full".
                const rlimit limit{10, 10};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                return platform::replaceFile("TOPSCORE.DAT", newTable);
            },
            {.unprivileged = true});
        EXPECT_EQ(save.result(), "Disk full") << folderWritable;
        ::chmod(".", 0755);
        EXPECT_EQ(folder.read("TOPSCORE.DAT"), oldTable) << folderWritable;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"TOPSCORE.DAT"}) << folderWritable;
    }
}
