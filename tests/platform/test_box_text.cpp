// What a message box shows of a text: wrapped to the box's width and cut to
// the rows a screen holds, however long the text a script or an error hands
// it.
#include <gtest/gtest.h>

#include <string>

#include "platform/BoxWindow.h"

namespace zun {
namespace {

TEST(BoxText, LinesAreWrappedAtSpacesAndCutToTheRowsWithATail) {
    // Short lines stay as they are, empty ones included.
    EXPECT_EQ(WrapBoxText("Save?\n\nYes or no", 40, 10), (std::vector<std::string>{"Save?", "", "Yes or no"}));
    // Wrapped after the last space that fits; a word longer than a row is
    // cut where the row ends.
    EXPECT_EQ(WrapBoxText("one two three four", 9, 10), (std::vector<std::string>{"one two", "three", "four"}));
    EXPECT_EQ(WrapBoxText("abcdefghijklmnopqrst", 8, 10),
              (std::vector<std::string>{"abcdefgh", "ijklmnop", "qrst"}));

    // One line of 20,000 characters, and 5,000 lines: no more rows than
    // asked, none wider, and the last one says that the text goes on.
    std::string line;
    while (line.size() < 20000) line += "word ";
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "a short line\n";
    for (const std::string& text : {line, lines}) {
        const std::vector<std::string> rows = WrapBoxText(text, 100, 40);
        ASSERT_EQ(rows.size(), 40u);
        for (const std::string& r : rows) EXPECT_LE(r.size(), 100u) << r;
        EXPECT_EQ(rows.back().substr(rows.back().size() - 3), "...");
    }
    // A text that just fits has no tail.
    EXPECT_EQ(WrapBoxText("a\nb", 10, 2), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zun
