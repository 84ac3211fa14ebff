// Fonts, cell text, library text and the BIOS text helpers on a headless
// screen.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/bios_text.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace kestra {
namespace {

struct GlyphCase {
    uint8_t code;
    char32_t unicode;  // what code page 437 puts there
};

class Cp437Test : public ::testing::TestWithParam<GlyphCase> {};

// The mapping has to hold in both directions, and the glyph must exist in each of the three cell
// heights, since the screen mode decides which one is drawn.
TEST_P(Cp437Test, MapsToUnicodeAndHasAGlyph) {
    const GlyphCase c = GetParam();
    EXPECT_EQ(cp437_to_unicode(c.code), c.unicode);
    EXPECT_EQ(unicode_to_cp437(c.unicode), c.code);
    for (int h : {8, 14, 16}) {
        const BitmapFont& f = cell_font(h);
        int set = 0;
        // One byte holds a row of eight pixels, so the bit counts add up to the glyph's lit
        // pixels.
        for (int y = 0; y < f.height; ++y) set += __builtin_popcount(f.glyph(c.code)[y]);
        EXPECT_GT(set, 0) << "no pixels in the 8x" << h << " glyph " << int(c.code);
    }
}

// The characters the screens use, with their code page 437 meaning.
INSTANTIATE_TEST_SUITE_P(ScreenCharacters, Cp437Test,
                         ::testing::Values(GlyphCase{24, 0x2191}, GlyphCase{25, 0x2193},
                                           GlyphCase{176, 0x2591}, GlyphCase{242, 0x2265},
                                           GlyphCase{248, 0x00B0}, GlyphCase{251, 0x221A},
                                           GlyphCase{254, 0x25A0}, GlyphCase{'A', 'A'},
                                           GlyphCase{130, 0x00E9}, GlyphCase{196, 0x2500}));

TEST(FontTest, EveryPrintableCellGlyphHasPixelsAndTheyDiffer) {
    const BitmapFont& f = cell_font(16);
    std::set<std::string> seen;
    for (int c = 1; c < 256; ++c) {
        // Code 32 is the space and 255 the no-break space of code page 437; both are blank by
        // design.
        if (c == 32 || c == 255) continue;
        // The 16 row bytes serve as the key in the set, so two codes with the same picture would
        // make the set smaller.
        std::string g(reinterpret_cast<const char*>(f.glyph(static_cast<uint8_t>(c))), 16);
        EXPECT_NE(g, std::string(16, '\0')) << c;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 253u);  // all but the blanks 0, 32 and 255 differ
}

TEST(FontTest, KitGlyphsAreFivePixelsWide) {
    const BitmapFont& f = kit_font();
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.height, 8);
    // The five pixels sit in the high bits of each row byte, which leaves the low three bits (mask
    // 0x07) clear in all 256 glyphs.
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < 8; ++y) EXPECT_EQ(f.glyph(static_cast<uint8_t>(c))[y] & 0x07, 0);
    for (const char* s = "AZaz09"; *s; ++s) {
        int set = 0;
        for (int y = 0; y < 8; ++y) set += __builtin_popcount(f.glyph(static_cast<uint8_t>(*s))[y]);
        EXPECT_GT(set, 4) << *s;
    }
}

// Takes each code from 1 to 255 to Unicode and back. At least 254 of the 255 must return to
// themselves, which leaves room for a single code whose character is shared with another.
TEST(FontTest, EveryCodeMapsBackExceptShared) {
    int back = 0;
    for (int c = 1; c < 256; ++c)
        back += unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(c))) == c;
    EXPECT_GE(back, 254);
    // A Chinese character has no place in code page 437, and -1 cannot be mistaken for a code.
    EXPECT_EQ(unicode_to_cp437(0x4E00), -1);
}

// Opens the 640 by 480 screen for each test and closes it after, so no pixels or cursor carry
// over. A failed open stops the test before its body runs.
struct TextFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(open_screen(0x12, nullptr)); }
    void TearDown() override { close_screen(); }
    // True when the cell's pixels are the glyph in colour fg on colour bg.
    static bool cell_is(int row, int col, uint8_t ch, int fg, int bg) {
        // The font is chosen by the cell height in force. Rows and columns count from 0 here: with
        // 8x16 cells, cell (2, 3) covers x 24 to 31 and y 32 to 47.
        const TextMetrics& m = text_metrics();
        const BitmapFont& f = cell_font(m.cell_height);
        for (int y = 0; y < m.cell_height; ++y)
            for (int x = 0; x < m.cell_width; ++x) {
                const int want = f.pixel(ch, x, y) ? fg : bg;
                if (screen_surface().at(col * m.cell_width + x, row * m.cell_height + y) != want)
                    return false;
            }
        return true;
    }
};

using CellTextTest = TextFixture;

TEST_F(CellTextTest, MetricsOfTheModes) {
    EXPECT_EQ(text_metrics().columns, 80);
    EXPECT_EQ(text_metrics().rows, 30);
    EXPECT_EQ(text_metrics().cell_width, 8);
    EXPECT_EQ(text_metrics().cell_height, 16);
    // Only whole rows count: 600 / 16 is 37.5, which gives 37 rows and leaves 8 pixel lines over.
    // The 350 line screen takes 14 line cells, and 350 / 14 is 25.
    const TextMetrics svga = metrics_for(800, 600);
    EXPECT_EQ(svga.columns, 100);
    EXPECT_EQ(svga.rows, 37);
    EXPECT_EQ(svga.cell_height, 16);
    const TextMetrics ega = metrics_for(640, 350);
    EXPECT_EQ(ega.rows, 25);
    EXPECT_EQ(ega.cell_height, 14);
    EXPECT_EQ(metrics_for(640, 200).cell_height, 8);
}

TEST_F(CellTextTest, WholeCellWithoutBit7) {
    screen_painter().set_colour(5);
    screen_painter().rectangle(Fill::filled, 0, 0, 639, 479);
    // Without bit 7 the background of the cell is painted in colour 0 over the fill, not left as
    // it was.
    draw_cell(2, 3, 'K', 14);
    EXPECT_TRUE(cell_is(2, 3, 'K', 14, 0));
    EXPECT_EQ(screen_surface().at(0, 0), 5);
}

TEST_F(CellTextTest, ExclusiveOrTextWrittenTwiceIsErased) {
    screen_painter().set_colour(7);
    screen_painter().rectangle(Fill::filled, 0, 0, 639, 479);
    // Taken after the fill, so the second writing has to bring back colour 7 and not a black
    // screen.
    const auto before = screen_surface().pixels;
    // Text of colour 15 on background 7: attribute (15 ^ 7) | 0x80.
    const uint8_t attr = (15 ^ 7) | 0x80;
    // The literal is split because a hex escape takes every hex digit that follows, so the 5 would
    // be read as part of \xf2. The attribute is 0x88: its colour 8 turns background 7 into 15, and
    // a second time turns 15 back into 7.
    for (int i = 0; i < 5; ++i)
        draw_cell(4, 10 + i,
                  static_cast<uint8_t>("Mag\xf2"
                                       "5"[i]),
                  attr);
    EXPECT_TRUE(cell_is(4, 10, 'M', 15, 7));
    EXPECT_TRUE(cell_is(4, 13, 242, 15, 7));
    for (int i = 0; i < 5; ++i)
        draw_cell(4, 10 + i,
                  static_cast<uint8_t>("Mag\xf2"
                                       "5"[i]),
                  attr);
    EXPECT_EQ(screen_surface().pixels, before);
}

TEST_F(CellTextTest, CellsOffTheScreenAreIgnored) {
    const auto before = screen_surface().pixels;
    // Rows run from 0 to 29 and columns from 0 to 79, so 30 and 80 are the first values outside.
    draw_cell(30, 0, 'X', 15);
    draw_cell(0, 80, 'X', 15);
    draw_cell(-1, 0, 'X', 15);
    EXPECT_EQ(screen_surface().pixels, before);
}

TEST_F(CellTextTest, ReadCellMatchesTheGlyph) {
    draw_cell(1, 1, 'Q', 9);
    const CellContents c = read_cell(1, 1);
    EXPECT_EQ(c.character, 'Q');
    EXPECT_EQ(c.attribute, 9);
    // A cell that was never drawn reads as a space.
    EXPECT_EQ(read_cell(1, 2).character, ' ');
}

using LibraryTextTest = TextFixture;

TEST_F(LibraryTextTest, WindowLineFeedAndCutAtTheRightEdge) {
    screen_painter().set_colour(2);
    screen_painter().rectangle(Fill::filled, 0, 0, 639, 479);
    // Window corners and text positions count from 1, cell_is from 0. Window rows 5 to 7 and
    // columns 10 to 14 are therefore cells 4 to 6 and 9 to 13.
    set_text_window(5, 10, 7, 14);  // 3 rows of 5 columns
    set_text_colour(11);
    set_text_position(1, 1);
    // The first line feed leaves window row 1 empty. In row 2 the space takes cell 9, A to D take
    // cells 10 to 13, and EFG is cut instead of wrapping to the next row.
    out_text("\n ABCDEFG\nxy");
    EXPECT_TRUE(cell_is(5, 10, 'A', 11, 0));  // row 2 of the window, column 2
    EXPECT_TRUE(cell_is(5, 13, 'D', 11, 0));  // last column
    EXPECT_TRUE(cell_is(6, 10, 'y', 11, 0));
    EXPECT_EQ(screen_surface().at(14 * 8, 5 * 16), 2);  // right of the window: untouched
    // The cell still has the fill colour 2, so it does not match a blank on colour 0.
    EXPECT_TRUE(cell_is(4, 9, ' ', 11, 0) == false);    // row 1 untouched (no text there)
    EXPECT_EQ(text_position().row, 3);
    EXPECT_EQ(text_position().column, 3);
}

// A position far past the right edge is cut like any other, and the
// column count stays one past the edge however much text follows.
TEST_F(LibraryTextTest, PositionFarPastTheRightEdge) {
    set_text_window(2, 2, 3, 6);  // 5 columns
    set_text_colour(15);
    const auto before = screen_surface().pixels;
    // Adding to this column would overflow a 32-bit integer, so the text must be cut without
    // counting on from it. The column reads 6 afterwards, one past the 5 of the window.
    set_text_position(1, INT32_MAX);
    out_text("abc");
    EXPECT_EQ(screen_surface().pixels, before);
    EXPECT_EQ(text_position().column, 6);
    set_text_position(2, 4);
    out_text("xyz");
    EXPECT_TRUE(cell_is(2, 4, 'x', 15, 0));
    EXPECT_TRUE(cell_is(2, 5, 'y', 15, 0));
    EXPECT_EQ(text_position().column, 6);
}

TEST_F(LibraryTextTest, ClearWindowAndScroll) {
    set_text_window(1, 1, 2, 4);
    set_text_colour(15);
    // Two rows cannot hold three lines: the second line feed scrolls the window, ab is lost, and
    // cd moves up to the first row.
    out_text("ab\ncd\nef");
    EXPECT_TRUE(cell_is(0, 0, 'c', 15, 0));
    EXPECT_TRUE(cell_is(1, 0, 'e', 15, 0));
    clear_text_window();
    EXPECT_TRUE(cell_is(0, 0, ' ', 15, 0));
    EXPECT_EQ(text_position().row, 1);
}

using BiosTextTest = TextFixture;

TEST_F(BiosTextTest, CellsAdvanceOnTheRowAndWrapTheColumnCounter) {
    bios_set_cursor(3, 4);
    bios_put_cells("Hi", 12);
    EXPECT_TRUE(cell_is(3, 4, 'H', 12, 0));
    EXPECT_TRUE(cell_is(3, 5, 'i', 12, 0));
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{3, 6}));
    // bios_put_cell leaves the cursor where it is, unlike the two calls that advance.
    bios_put_cell('Z', 1);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{3, 6}));
    // The column is a byte, so 255 + 1 becomes 0, and the row does not change.
    bios_set_cursor(0, 255);
    bios_put_cell_advance('x', 15);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{0, 0}));
    bios_set_cursor(3, 4);
    EXPECT_EQ(bios_read_cell().character, 'H');
    EXPECT_EQ(bios_read_cell().attribute, 12);
}

// The cursor's row and column are bytes, as the BIOS holds them: a column
// of -1 is 255, off the screen, so cells written from there lose their
// first character and go on from column 0, rather than being shifted right.
TEST_F(BiosTextTest, CursorPositionIsTakenAsBytes) {
    bios_set_cursor(2, -1);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{2, 255}));
    bios_put_cells("XYZ", 14);
    EXPECT_TRUE(cell_is(2, 0, 'Y', 14, 0));
    EXPECT_TRUE(cell_is(2, 1, 'Z', 14, 0));
    // A text from a fixed buffer ends at its first NUL, as a C string does.
    bios_set_cursor(5, 0);
    // The length is given because a view made from the bare literal would already end at the NUL,
    // and the function would never see the characters behind it.
    bios_put_cells(std::string_view("ab\0cd", 5), 14);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{5, 2}));
    // Only the low byte is kept: 259 becomes 3 and 263 becomes 7.
    bios_set_cursor(256 + 3, 256 + 7);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{3, 7}));
}

TEST_F(BiosTextTest, TeletypeWrapsAndHandlesControls) {
    bios_set_cursor(0, 78);
    // Unlike the cell calls, teletype output goes on in the next row after column 79.
    bios_put_text("abc", 15);
    EXPECT_TRUE(cell_is(0, 78, 'a', 15, 0));
    EXPECT_TRUE(cell_is(0, 79, 'b', 15, 0));
    EXPECT_TRUE(cell_is(1, 0, 'c', 15, 0));
    bios_put_text("\r\nd", 15);
    EXPECT_TRUE(cell_is(2, 0, 'd', 15, 0));
    // The last argument limits the count: only e and f are written, at columns 1 and 2, so the
    // cursor ends at 3. Character 8, the backspace, then takes it back to 2.
    bios_put_text_n("efgh", 15, 2);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{2, 3}));
    bios_put_char(8, 15);
    EXPECT_EQ(bios_get_cursor(), (CursorPosition{2, 2}));
}

TEST_F(BiosTextTest, TeletypeScrollsAtTheBottom) {
    bios_set_cursor(29, 0);
    bios_put_text("top", 15);
    // Row 29 is the last, so the line feed moves the picture up one row instead of moving the
    // cursor down.
    bios_put_text("\n", 15);
    EXPECT_EQ(bios_get_cursor().row, 29);
    EXPECT_TRUE(cell_is(28, 0, 't', 15, 0));
    EXPECT_TRUE(cell_is(29, 0, ' ', 15, 0));
}

}  // namespace
}  // namespace kestra
