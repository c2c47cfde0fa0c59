// The cue sheet's text format: entries, comments and blank lines, rows looked up in file order,
// a malformed line refused with the file name, the line number and what is wrong, and the lines
// the writer makes read back as the entries they were made from.
#include <gtest/gtest.h>

#include "demovt/CueSheet.h"

namespace {

std::vector<CueEntry> Entries(std::span<const CueEntry> span) { return {span.begin(), span.end()}; }

TEST(CueSheetParsing, ReadsEntriesBetweenCommentsAndBlankLines) {
    const char* text =
        "# the opening\n"
        "\n"
        "0 0 set 2 2      # bands are done\n"
        "  3\t16\tadd\t1\t1\r\n"
        "   \t \n"
        "127 63 set 255 255\n"
        "3 16 set 9 0";  // no line end at the end of the file
    CueSheetParse parsed = ParseCueSheet(text, "music.cue");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.sheet.size(), 4u);
    EXPECT_EQ(Entries(parsed.sheet.EntriesAt(0, 0)), (std::vector<CueEntry>{{0, 0, CueOperation::Set, 2, 2}}));
    EXPECT_EQ(Entries(parsed.sheet.EntriesAt(3, 16)),
              (std::vector<CueEntry>{{3, 16, CueOperation::Add, 1, 1}, {3, 16, CueOperation::Set, 9, 0}}));
    EXPECT_EQ(Entries(parsed.sheet.EntriesAt(127, 63)),
              (std::vector<CueEntry>{{127, 63, CueOperation::Set, 255, 255}}));
    EXPECT_TRUE(parsed.sheet.EntriesAt(3, 15).empty());
    EXPECT_TRUE(parsed.sheet.EntriesAt(0, 1).empty());
    EXPECT_TRUE(parsed.sheet.EntriesAt(-1, 0).empty());
    EXPECT_TRUE(parsed.sheet.EntriesAt(128, 0).empty());
}

TEST(CueSheetParsing, EntriesOfARowKeepFileOrderWhateverComesBetween) {
    CueSheetParse parsed = ParseCueSheet("5 1 set 4 10\n0 0 set 1 1\n5 1 add 4 250\n2 9 set 1 1\n5 1 add 4 3\n", "c");
    ASSERT_EQ(parsed.error, "");
    uint8_t byte = 99;
    for (const CueEntry& e : parsed.sheet.EntriesAt(5, 1)) byte = e.AppliedTo(byte);
    EXPECT_EQ(byte, uint8_t((10 + 250 + 3) % 256));  // set, then two adds that wrap at 256
}

TEST(CueSheetParsing, AnEmptySheetIsValid) {
    CueSheetParse parsed = ParseCueSheet("# nothing to mark\n\n", "empty.cue");
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.sheet.empty());
}

TEST(CueSheetParsing, RefusesAMalformedLineNamingFileAndLine) {
    struct Case {
        std::string line;
        const char* error;
    };
    const Case cases[] = {
        {"0 0 set 1", "expected 5 fields (ORDER ROW OPERATION BYTE VALUE), found 4"},
        {"0 0 set 1 1 1", "expected 5 fields (ORDER ROW OPERATION BYTE VALUE), found 6"},
        {"128 0 set 1 1", "ORDER \"128\" is not a number from 0 to 127"},
        {"-1 0 set 1 1", "ORDER \"-1\" is not a number from 0 to 127"},
        {"0 64 set 1 1", "ROW \"64\" is not a number from 0 to 63"},
        {"0 0x1 set 1 1", "ROW \"0x1\" is not a number from 0 to 63"},
        {"0 0 SET 1 1", "unknown operation \"SET\" (expected set or add)"},
        {"0 0 sub 1 1", "unknown operation \"sub\" (expected set or add)"},
        {"0 0 set 256 1", "BYTE \"256\" is not a number from 0 to 255"},
        {"0 0 add 1 256", "VALUE \"256\" is not a number from 0 to 255"},
        {"0 0 add 1 +1", "VALUE \"+1\" is not a number from 0 to 255"},
        {"0 0 add 1 99999999999", "VALUE \"99999999999\" is not a number from 0 to 255"},
        {"0 0 add 1 1;", "VALUE \"1;\" is not a number from 0 to 255"},
        {std::string("0 0 s\0t 1 1", 11), "unknown operation \"s\\x00t\" (expected set or add)"},
        {"0 0 set 1 \x01\x7f\\", "VALUE \"\\x01\\x7F\\x5C\" is not a number from 0 to 255"},
    };
    for (const Case& c : cases) {
        // The bad line is the third: a comment and a good entry come first.
        std::string text = std::string("# markers\n0 0 set 2 2\n") + c.line + "\n1 0 set 1 1\n";
        CueSheetParse parsed = ParseCueSheet(text, "data/music.cue");
        EXPECT_EQ(parsed.error, std::string("data/music.cue:3: ") + c.error) << c.line;
        EXPECT_TRUE(parsed.sheet.empty()) << c.line;
    }
}

// Editors may write a byte-order mark at the start; anywhere else it is a stray byte.
TEST(CueSheetParsing, AByteOrderMarkAtTheStartIsNoPartOfTheText) {
    CueSheetParse parsed = ParseCueSheet("\xEF\xBB\xBF" "0 0 set 2 2\n", "music.cue");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.sheet.size(), 1u);
    EXPECT_EQ(ParseCueSheet("\xEF\xBB\xBF", "music.cue").error, "");
    EXPECT_EQ(ParseCueSheet("0 0 set 2 2\n\xEF\xBB\xBF" "0 0 set 2 2\n", "music.cue").error,
              "music.cue:2: ORDER \"\xEF\xBB\xBF" "0\" is not a number from 0 to 127");
}

TEST(CueSheetParsing, WrittenLinesReadBackAsTheirEntries) {
    const std::vector<CueEntry> entries = {
        {0, 16, CueOperation::Set, 2, 2}, {127, 63, CueOperation::Add, 255, 255}, {3, 0, CueOperation::Set, 0, 0}};
    EXPECT_EQ(CueSheetLine(entries[0], "the first title starts"), "0 16   set   2   2    # the first title starts\n");
    EXPECT_EQ(CueSheetLine(entries[1]), "127 63 add 255 255\n");
    std::string text;
    for (const CueEntry& e : entries) text += CueSheetLine(e, "a # in a comment");
    CueSheetParse parsed = ParseCueSheet(text, "music.cue");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(Entries(parsed.sheet.Entries()),
              (std::vector<CueEntry>{entries[0], entries[2], entries[1]}));  // by (order, row)
}

}  // namespace
