// The words of the viewer: the fixed texts of its screens and the body lines
// of its pages, written as the game's own documentation.
#include "pages/pagetexts.h"

#include <algorithm>

// The common texts of the information pages.
constexpr std::string_view pageTitle = "    I N F O R M A T I O N    F O R    T H E    V A R M I X    ";
// Spaces to be written, not an empty string: pages.cpp uses this line to paint row 9 of a page,
// and the rows between the disclaimer's lines, black over the background that the caller drew. A
// shorter line would leave that background showing at the right end of those rows.
constexpr std::string_view blankPageLine = "                                                              ";
// Stands on row 20 of the introduction and of pages B to Q. restorePrompt also writes it over
// disclaimerPrompt without clearing the row first, so it must stay at least as wide as that
// prompt, or the end of the old line would remain on the screen. The padding on both sides counts
// towards this width.
constexpr std::string_view standardPrompt = "             HIT SPACE BAR  - OR -  HIT X TO EXIT             ";

// Takes row 6 of page R, where the other pages have pageTitle. That page has no separate heading:
// its text begins on row 8 at once.
constexpr std::string_view disclaimerTitle = "          K E L V O R N' S    D I S C L A I M E R          ";
// The padding places the words: pageLine starts every line in column 10, so a text is moved to the
// right by spaces in the string and not by another column. The spaces also paint the row black on
// both sides of the words.
constexpr std::string_view disclaimerPrompt = "                     HIT ANY KEY TO EXIT                      ";

// Bright white on row 6. Row 7 is not written and keeps the caller's background, and introLines
// follow from row 8.
constexpr std::string_view introTitle = "    T H E   V A R M I X   I S   T O P   S H A R E W A R E     ";

// Red on row 8, between menuTitleLine on row 6 and the first entry on row 10. showMenu writes
// nothing on rows 7 and 9.
constexpr std::string_view menuHeading = "                 S E L E C T I O N    M E N U                 ";
// The letters in the first and the 33rd place of each entry are drawn red.
constexpr std::array<std::string_view, 9> menuEntries = {{
    "A - Read All Documentation      J - How To Score Bonus Points ",
    "B - $10,000 CASH GIVE-A-WAY     K - How To Use Time Outs      ",
    "C - Object Of The Game          L - The Game Playing Surface  ",
    "D - The Game Options            M - End Of Game Options       ",
    "E - Set The Game Time           N - The Varmix Needs A Mouse  ",
    "F - Set The Game Speed          O - A Message From The Author ",
    "G - Top Ten Scores Recorded     P - License Agreement          ",
    "H - Toggle Sound ON And OFF     Q - How To Register           ",
    "I - How To Score Game Points    R - Kelvorn's Disclaimer     ",
}};
// The place of each character matters, because showMenu draws the line in red and then writes over
// it at fixed columns. After 22 spaces from column 10 the X stands in column 32 and the "=" in 34,
// where it is written again in white. The words end in column 48, so the brackets fall on spaces
// in columns 31 and 49. Moving or rewording the text means changing those columns too.
constexpr std::string_view menuReturnLine = "                      X = RETURN TO DOS                   ";

// The title texts start in column 22, not 10. This one is 38 characters long and so ends in column
// 59; its outer spaces are painted red along with the words.
constexpr std::string_view titleName = "         T H E    V A R M I X         ";
// Has no spaces at its end: it writes columns 22 to 52, and whatever the caller drew to the right
// of it stays.
constexpr std::string_view titleSubtitle = "       ELECTRONIC DOCUMENTATION";
// Starts in column 20, so its 42 characters end in column 61. It is written with the ending that
// leaves out the line break, unlike the other title lines.
constexpr std::string_view titlePrompt = "C = TO CONTINUE   - OR -   X = EXIT TO DOS";

constexpr std::array<InfoPage, 16> infoPages = {{
    {'B',
     "           THE VARMIX'S $10,000.00 CASH GIVE-A-WAY            ",
     {{
         "There is no cash give-away. The offer named in the menu is    ",
         "closed: no prize of any kind is offered, and no score, entry  ",
         "or letter can win money or goods from anyone.                 ",
         "                                                              ",
         "The only reward in THE VARMIX is a place in the top ten       ",
         "table, which the game keeps on your own machine in the file   ",
         "TOPSCORE.DAT. Play for the fun of the chase, beat your own    ",
         "best score, and challenge your friends to beat theirs.        ",
         "                                                              ",
     }},
     0},
    {'C',
     "                      OBJECT OF THE GAME                      ",
     {{
         "THE VARMIX runs along one of the ten lanes of the Blue Zone,  ",
         "from the Star Zone on the left to the Wall Zone on the right. ",
         "His aim is to cross the Blue Zone and get over the wall       ",
         "without being zapped. Your aim is to stop him: point the      ",
         "mouse at the cell he is in and press the left button.         ",
         "A zap sends him back to his star chamber, the Star Zone, on   ",
         "a new lane in a new colour; so does a crossing of the wall.   ",
         "Stop him from crossing for a whole game and you earn bonus    ",
         "points on top of your score.                                  ",
     }},
     0},
    {'D',
     "                       THE GAME OPTIONS                       ",
     {{
         "Before the first game and after SETUP, click the tick box of  ",
         "a choice with the left mouse button (Escape quits the game):  ",
         "                                                              ",
         "SET NEW GAME TIME ...... how long a game lasts: 1 to 15 min.  ",
         "SET NEW GAME SPEED ..... how fast the VARMIX runs: 15 speeds  ",
         "DELETE TOP TEN SCORES .. sets all ten top scores back to 0    ",
         "TOGGLE SOUND TO OFF .... turns the sounds off, or back on     ",
         "P L A Y   V A R M I X .. starts the game with these options   ",
         "                                                              ",
     }},
     0},
    {'E',
     "                   HOW TO SET THE GAME TIME                   ",
     {{
         "Click SET NEW GAME TIME in the options menu to open the game  ",
         "time menu. It shows fifteen tick boxes, from 01 MIN. to       ",
         "15 MIN.; the tick of the time now in force blinks.            ",
         "Click the box of the time you want with the left button;      ",
         "there is no way back without choosing. The options menu       ",
         "then returns, and the new time holds for every game until     ",
         "you change it. It is kept in the file OPTIONS.DAT, so it      ",
         "still holds the next time you play. A game ends when its      ",
         "minutes are up; MIN: and SEC: show the time played so far.    ",
     }},
     0},
    {'F',
     "                    SETTING THE GAME SPEED                    ",
     {{
         "Click SET NEW GAME SPEED in the options menu to open the game ",
         "speed menu. It offers fifteen speeds: SLOWEST, SPEED 2 to     ",
         "SPEED 14 and FASTEST; the tick of the speed in force blinks.  ",
         "Click the box of the speed you want with the left button;     ",
         "there is no way back without choosing. The options menu       ",
         "then returns. The faster the speed, the shorter the VARMIX    ",
         "rests between his steps and the harder he is to catch.        ",
         "The speed is kept in OPTIONS.DAT with the game time, so it    ",
         "holds from game to game and from day to day.                  ",
     }},
     0},
    {'G',
     "               THE TOP TEN SCORES ARE RECORDED                ",
     {{
         "The ten best final scores are kept in the file TOPSCORE.DAT.  ",
         "At the end of every game, after you choose PLAY, SETUP or     ",
         "QUIT, your score takes its place in the table if it beats     ",
         "one of the ten (a tie goes below the older score), and the    ",
         "top ten is shown. Click its tick box or press Escape to go on.",
         "To start a new table, choose DELETE TOP TEN SCORES in the     ",
         "options menu: all ten scores are set back to 0 and the words  ",
         "OLD SCORES ARE DELETED appear. This cannot be undone; it      ",
         "works once each time the options menu is opened.              ",
     }},
     0},
    {'H',
     "                 TOGGLE THE SOUND ON AND OFF                  ",
     {{
         "The VARMIX clicks at every step, a zap sounds a rising sweep, ",
         "and tunes mark the end of a game and the bonus. To play in    ",
         "silence, click TOGGLE SOUND TO OFF in the options menu: the   ",
         "words SOUND IS TURNED OFF appear. The next time the menu is   ",
         "drawn its label reads TOGGLE SOUND TO ON; click it then to    ",
         "turn the sound back on.                                       ",
         "The sound setting is not saved: every time the game starts,   ",
         "the sound is on. The title screens of the game always sound.  ",
         "                                                              ",
     }},
     0},
    {'I',
     "                   HOW TO SCORE GAME POINTS                   ",
     {{
         "Click the cell the VARMIX is in, on his lane or on any other. ",
         "The further left the zap, the more points it earns:           ",
         " * * STAR Zone IS ON THE LEFT - WALL Zone IS ON THE RIGHT * * ",
         " STAR Zone      none  1st Zap Zone  2,500  2nd Zap Zone  1,925",
         " 3rd Zap Zone  1,800  4th Zap Zone  1,675  5th Zap Zone  1,550",
         " 6th Zap Zone  1,425  7th Zap Zone  1,300  8th Zap Zone  1,175",
         " 9th Zap Zone  1,050  10th Zap Zone   925  11th Zap Zone   800",
         " 12th Zap Zone   675  13th Zap Zone   550  14th Zap Zone   425",
         " 15th Zap Zone   300  16th Zap Zone   175  WALL Zone        50",
     }},
     12},
    {'J',
     "                     SCORING BONUS POINTS                     ",
     {{
         "A game in which the VARMIX never got over the wall earns a    ",
         "bonus: a share of your score that grows with the length of    ",
         "the game. A key press adds it to your score.                  ",
         "                                                              ",
         "        Games of  1 to  3 minutes .....  5 % bonus            ",
         "        Games of  4 to  6 minutes ..... 10 % bonus            ",
         "        Games of  7 to  9 minutes ..... 15 % bonus            ",
         "        Games of 10 to 12 minutes ..... 20 % bonus            ",
         "        Games of 13 to 15 minutes ..... 25 % bonus            ",
     }},
     0},
    {'K',
     "                     HOW TO USE TIME OUTS                     ",
     {{
         "Each game gives you five Time Outs. Press the right mouse     ",
         "button to take one: the VARMIX stands still for ten seconds,  ",
         "or until you press a key, and then runs on.                   ",
         "The Time Outs left are shown at the top of the game screen,   ",
         "after TIME OUTS REMAINING. After the fifth, the right button  ",
         "does nothing more in that game.                               ",
         "Mind that the game clock does not stop: the seconds of a      ",
         "Time Out count towards the game time. Use them to rest your   ",
         "hand, not to win time.                                        ",
     }},
     0},
    {'L',
     "                   THE GAME PLAYING SURFACE                   ",
     {{
         "The Blue Zone is the board: ten lanes, one above the other,   ",
         "parted by the double lines of the Blue Grid. Each lane has    ",
         "eighteen cells. The first, at the left, is the Star Zone,     ",
         "where the VARMIX starts each run. Then come the sixteen Zap   ",
         "Zones, the 1st to the 16th, and the last cell, at the right,  ",
         "is the Wall Zone. Zaps count only in the Zap Zones and the    ",
         "Wall Zone: a click on the Star Zone or on a line of the       ",
         "Blue Grid never counts. The status line at the top shows      ",
         "the minutes, seconds, Time Outs remaining and the score.",
     }},
     0},
    {'M',
     "                OPTIONS AT THE END OF THE GAME                ",
     {{
         "When the time is up, the top line of the game screen offers   ",
         "(PLAY)    (SETUP)    (QUIT); click one with the left button.  ",
         "Whichever you choose, your score is first ranked in the top   ",
         "ten, which stays on the screen until you click its tick box   ",
         "or press Escape. Then PLAY starts a new game with the same    ",
         "options, SETUP opens the options menu and QUIT ends the game. ",
         "                                                              ",
         "To stop a game before its time is up, press Escape: the game  ",
         "ends at once, with no bonus and no entry in the top ten.      ",
     }},
     0},
    {'N',
     "    SORRY - YOU NEED AN INSTALLED MOUSE TO PLAY THE VARMIX    ",
     {{
         "THE VARMIX is played with the mouse. You zap him by pointing  ",
         "at his cell and pressing the left button, you take Time Outs  ",
         "with the right button, and every menu of the game is worked   ",
         "by clicking its tick boxes. Past the title screens the only   ",
         "key that counts is Escape, which ends play.                   ",
         "When the game starts it looks for a mouse. If it finds none,  ",
         "it says so and ends; connect a mouse and start it again.      ",
         "This documentation needs no mouse: it is read with the        ",
         "keyboard alone.                                               ",
     }},
     0},
    {'O',
     "                  A MESSAGE FROM THE AUTHOR                   ",
     {{
         "Thank you for playing THE VARMIX. It was made to be a quick   ",
         "game of hand and eye: a few minutes, one mouse, and a runner  ",
         "who will not sit still.                                       ",
         "Start slow and short to learn his ways, then raise the speed  ",
         "and the time as your aim improves. The top ten keeps the      ",
         "record of your best games.                                    ",
         "If you enjoy it, pass it on to your friends. Good hunting,    ",
         "and may the VARMIX never get over the wall!                   ",
         "                                                   KELVORN    ",
     }},
     0},
    {'P',
     "             LICENSE AGREEMENT - THE MIT LICENSE              ",
     {{
         "THE VARMIX and this documentation are released under the MIT  ",
         "License. In plain words:                                      ",
         "- Anyone may use, copy, change, merge, publish, share,        ",
         "  sublicense and sell copies of them, free of charge.         ",
         "- The copyright notice and this permission must go with all   ",
         "  copies or substantial portions of them.                     ",
         "- They come AS IS, with no warranty of any kind. The authors  ",
         "  are not liable for any claim, damage or other liability     ",
         "  that arises from them or from their use.                    ",
     }},
     0},
    {'Q',
     "                  NO REGISTRATION IS NEEDED                   ",
     {{
         "THE VARMIX needs no registration and no payment. The copy     ",
         "you have is the whole game: every option, every speed and     ",
         "the top ten work from the first run, and they never expire.   ",
         "There is no form to send, no fee to pay and no code to enter. ",
         "You owe nothing to anyone for playing, copying or sharing     ",
         "it, as the MIT License on page P explains.                    ",
         "                                                              ",
         "If you like THE VARMIX, the best way to say so is to pass a   ",
         "copy on to a friend.                                          ",
     }},
     0},
}};

// Set on every second row from 8, so the six lines take rows 8, 10, 12, 14, 16 and 18, and
// showDisclaimer blanks the rows between them. A seventh would land on 8 + 2 * 6 = 20 and be
// covered by the prompt, which is written last. When a line is taken out, lower the count as well:
// the array would otherwise keep an empty text in the last place, and its row would not be
// painted.
constexpr std::array<std::string_view, 6> disclaimerLines = {{
    "THE VARMIX and this documentation are provided AS IS, with    ",
    "no warranty of any kind, express or implied.                  ",
    "The author is not liable for any loss or damage, of data, of  ",
    "time or of anything else, that comes from their use.          ",
    "Scores are kept only on your own machine. No prize, payment   ",
    "or service of any kind is promised or offered.                ",
}};

// Set on consecutive rows, 8 to 18, so the gaps between paragraphs have to be lines of spaces in
// the array itself. A twelfth line would sit on row 19, directly above the prompt, and a
// thirteenth on row 20 would be overwritten by it.
constexpr std::array<std::string_view, 11> introLines = {{
    "Welcome to the electronic documentation of THE VARMIX, a      ",
    "mouse game for the PC colour text screen.                     ",
    "                                                              ",
    "These pages tell you how to play: the object of the game, the ",
    "options, the scoring, the bonus and the Time Outs. Choose a   ",
    "page by its letter in the menu that follows, or read them all.",
    "                                                              ",
    "THE VARMIX is free software under the MIT License. You may    ",
    "copy it and give it to your friends, as it is or changed, as  ",
    "long as the license notice goes with it. Nothing is owed and  ",
    "no registration is needed. Have fun zapping the VARMIX!       ",
}};

// Already fills the whole text area with its 62 characters: one more and the check at the end of
// the file stops the build. To lengthen the words, take spaces from the padding.
constexpr std::string_view menuTitleLine = "        T H E   V A R M I X   -   B Y   K E L V O R N         ";

// The first line stands alone on row 14 in bright white; the other three follow in black on rows
// 16 to 18, since showTitleText puts line i on row 15 + i. All four are 38 characters long, the
// same as titleName, so they form an even block in columns 22 to 59. showTitleText reads places 0
// to 3 by number, so a further line would not appear without a change there.
constexpr std::array<std::string_view, 4> titleNotice = {{
    "        COPYRIGHT (C) KELVORN         ",
    " FREE SOFTWARE UNDER THE MIT LICENSE  ",
    "       NO REGISTRATION - NO FEE       ",
    "      SHARE IT WITH YOUR FRIENDS      ",
}};

// Fourteen characters, counting the two spaces at the end, so it takes that many columns wherever
// it is written. allPagesFit does not measure it.
constexpr std::string_view exitNotice = "(C)  KELVORN  ";

// Gives the entry for a letter, or null when the table has none, which showPage takes as nothing
// to draw. The match is exact: 'B' finds a page, 'b' does not. The result points into the constant
// table, so it stays valid for the whole run and the caller has nothing to free.
const InfoPage* infoPage(char letter) {
    // The loop variable must be a reference: with a copy, the address returned below would be that
    // of a local object that is gone once the function returns. If two entries had the same
    // letter, the earlier one would be found.
    for (const InfoPage& page : infoPages)
        if (page.letter == letter) return &page;
    // Reached for A and R as well as for characters that are no page letter at all, so a caller
    // must test the result before using it.
    return nullptr;
}

// Every line must stay inside the text area, columns 10 to 71 (the menu's
// row 16 alone reaches column 72), so that nothing wraps or scrolls.
namespace {
// Takes an array of any length, as the disclaimer has 6 lines, the introduction 11 and the menu 9.
// The width is the largest length allowed, not the first one refused: with 62, a line of 62
// characters passes and one of 63 fails.
constexpr bool fitIn(const auto& lines, std::size_t width = pageLineWidth) {
    // Counts the bytes of each text, which equals screen columns only while every character is a
    // single byte. A character written as several bytes would be measured as wider than it looks.
    // An empty line passes, so this does not notice a place in an array that was left unfilled.
    return std::all_of(std::begin(lines), std::end(lines),
                       [width](std::string_view line) { return line.size() <= width; });
}

// Runs while compiling, which is possible because the texts it reads are constexpr; making one of
// them merely const, with a value the compiler cannot use, would break the assertion below. The
// texts not named here, such as the prompts and the title screen's lines, have to be counted by
// hand when they change.
constexpr bool allPagesFit() {
    for (const InfoPage& page : infoPages)
        if (page.heading.size() > pageLineWidth || !fitIn(page.body)) return false;
    // The disclaimer is tested on its own because page R is not in infoPages. The menu entries are
    // allowed one column more for the sake of entry G, which is 63 characters long and stands on
    // row 10 + 6 = 16; the allowance holds for all nine entries, not just for that one.
    return fitIn(disclaimerLines) && fitIn(introLines) && menuTitleLine.size() <= pageLineWidth &&
           fitIn(menuEntries, pageLineWidth + 1);
}
// A line that is too wide therefore stops the build instead of spoiling a screen. The check gives
// a single yes or no, so the message cannot tell which line is at fault: start with the text
// changed last. A new array of page lines has to be added to allPagesFit to be covered.
static_assert(allPagesFit(), "a page line is wider than the text area");
}  // namespace
