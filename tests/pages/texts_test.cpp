// The page texts as data: their widths, the fixed headings, and that the
// pages tell the truth about the game as it is built (the points of page I,
// the bonus rates of page J, the option labels of page D).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pages/pagetexts.h"
#include "support.h"

namespace {

std::vector<std::string_view> infoPageLines(const InfoPage& page) {
    std::vector<std::string_view> lines = {page.heading};
    lines.insert(lines.end(), page.body.begin(), page.body.end());
    return lines;
}

TEST(PageTexts, InformationPageLinesAreSixtyTwoWide) {
    ASSERT_EQ(infoPages.size(), 16u);
    for (const InfoPage& page : infoPages) {
        for (std::size_t i = 0; i < page.body.size(); ++i) {
            // Page L's last line is shorter than the rest.
            const std::size_t width = page.letter == 'L' && i == 8 ? 56 : 62;
            EXPECT_EQ(page.body[i].size(), width) << "page " << page.letter << ", row " << 10 + i;
        }
        EXPECT_EQ(page.heading.size(), 62u) << "page " << page.letter;
    }
}

TEST(PageTexts, OtherPageLinesAreSixtyTwoWide) {
    for (std::string_view line : introLines) EXPECT_EQ(line.size(), 62u) << line;
    for (std::string_view line : disclaimerLines) EXPECT_EQ(line.size(), 62u) << line;
    EXPECT_EQ(menuTitleLine.size(), 62u);
    EXPECT_EQ(blankPageLine, std::string(62, ' '));
}

TEST(PageTexts, TitleNoticeStaysInsideTheLowerBox) {
    // Written from column 22, the box's inside ends at column 70.
    for (std::string_view line : titleNotice) EXPECT_LE(22 + static_cast<int>(line.size()) - 1, 70) << line;
    // The exit screen's notice from column 34, inside its box (to column 75).
    EXPECT_LE(34 + static_cast<int>(exitNotice.size()) - 1, 75);
    EXPECT_FALSE(exitNotice.empty());
}

TEST(PageTexts, PagesAreInLetterOrderFromBToQ) {
    for (std::size_t i = 0; i < infoPages.size(); ++i) EXPECT_EQ(infoPages[i].letter, 'B' + static_cast<int>(i));
    EXPECT_EQ(infoPage('A'), nullptr);
    EXPECT_EQ(infoPage('R'), nullptr);
    ASSERT_NE(infoPage('Q'), nullptr);
    EXPECT_EQ(infoPage('Q')->letter, 'Q');
}

TEST(PageTexts, HeadingsAreTheCatalogues) {
    ASSERT_EQ(viewertest::catalogueHeadings.size(), 14u);
    for (const auto& [letter, heading] : viewertest::catalogueHeadings)
        EXPECT_EQ(infoPage(letter)->heading, heading) << letter;
}

TEST(PageTexts, OnlyPageIHasARedBodyLine) {
    for (const InfoPage& page : infoPages) EXPECT_EQ(page.redRow, page.letter == 'I' ? 12 : 0) << page.letter;
    EXPECT_EQ(infoPage('I')->body[2], " * * STAR Zone IS ON THE LEFT - WALL Zone IS ON THE RIGHT * * ");
}

// Page I lists the points of every zone as the game scores them.
TEST(PageTexts, PageIGivesThePointsTable) {
    const std::vector<std::pair<std::string, int>> pointsTable = {
        {"STAR Zone", 0},       {"1st Zap Zone", 2500}, {"2nd Zap Zone", 1925}, {"3rd Zap Zone", 1800},
        {"4th Zap Zone", 1675}, {"5th Zap Zone", 1550}, {"6th Zap Zone", 1425}, {"7th Zap Zone", 1300},
        {"8th Zap Zone", 1175}, {"9th Zap Zone", 1050}, {"10th Zap Zone", 925}, {"11th Zap Zone", 800},
        {"12th Zap Zone", 675}, {"13th Zap Zone", 550}, {"14th Zap Zone", 425}, {"15th Zap Zone", 300},
        {"16th Zap Zone", 175}, {"WALL Zone", 50},
    };
    const std::regex entry(R"((STAR Zone|WALL Zone|\d+(?:st|nd|rd|th) Zap Zone) +(none|[\d,]+))");
    std::vector<std::pair<std::string, int>> listed;
    const InfoPage& page = *infoPage('I');
    for (std::size_t i = 3; i < 9; ++i) {  // rows 13 to 18
        const std::string line(page.body[i]);
        int onRow = 0;
        for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it, ++onRow) {
            std::string digits = (*it)[2];
            std::erase(digits, ',');
            listed.emplace_back((*it)[1], digits == "none" ? 0 : std::stoi(digits));
        }
        EXPECT_EQ(onRow, 3) << "three zones a row: " << line;
    }
    EXPECT_EQ(listed, pointsTable);
}

// Page J lists the bonus rates by game length as the bonus screen gives them.
TEST(PageTexts, PageJGivesTheBonusRates) {
    struct Rate {
        int fromMinutes, toMinutes, percent;
        bool operator==(const Rate&) const = default;
    };
    const std::vector<Rate> rates = {{1, 3, 5}, {4, 6, 10}, {7, 9, 15}, {10, 12, 20}, {13, 15, 25}};
    const std::regex rate(R"((\d+) to +(\d+) minutes[ .]*?(\d+) %)");
    std::vector<Rate> listed;
    const InfoPage& page = *infoPage('J');
    EXPECT_EQ(page.body[3], std::string(62, ' '));  // row 13 blank
    for (std::size_t i = 4; i < 9; ++i) {           // rows 14 to 18
        const std::string line(page.body[i]);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, rate)) << line;
        listed.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])});
    }
    EXPECT_EQ(listed, rates);
}

// Page D names the five entries of the options menu, in order, on rows 13 to 17.
TEST(PageTexts, PageDListsTheOptionsMenu) {
    const std::vector<std::string_view> labels = {"SET NEW GAME TIME", "SET NEW GAME SPEED", "DELETE TOP TEN SCORES",
                                                  "TOGGLE SOUND TO OFF", "P L A Y   V A R M I X"};
    const InfoPage& page = *infoPage('D');
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_TRUE(page.body[3 + i].starts_with(labels[i])) << labels[i];
    EXPECT_EQ(page.body[2], std::string(62, ' '));  // row 12
    EXPECT_EQ(page.body[8], std::string(62, ' '));  // row 18
}

TEST(PageTexts, PageMLeavesRowSixteenBlank) { EXPECT_EQ(infoPage('M')->body[6], std::string(62, ' ')); }

// The pages promise nothing that does not exist.
TEST(PageTexts, PagesStateTheFacts) {
    auto text = [](char letter) {
        std::string all;
        for (std::string_view line : infoPageLines(*infoPage(letter))) all += std::string(line) + ' ';
        return all;
    };
    struct Claim {
        char letter;
        const char* words;
    };
    for (const Claim& claim : {Claim{'B', "closed"}, Claim{'B', "no prize"}, Claim{'P', "MIT"},
                               Claim{'Q', "no registration"}, Claim{'Q', "no payment"}})
        EXPECT_NE(text(claim.letter).find(claim.words), std::string::npos) << claim.letter << ": " << claim.words;
}

}  // namespace
