/*
 * Checks the columns of the file list from their settings to their use. LoadColumns merges the
 * built-in table with a settings profile into an array in table order, and BuildShownColumns picks
 * and sorts pointers to its columns for display. The tests index the array by table row but
 * compare field numbers, which also name the settings sections: row 1 is field 3 and reads
 * [Column3]. Saving goes the other way, with widths written by a call of their own. The later
 * tests cover sorting by two keys and the texts made from selected records.
 */
#include "catalogue/Columns.h"

#include <gtest/gtest.h>

#include <memory>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"

namespace {

// Gives each column a heading made from its field number, "H3" for field 3, so a heading on the
// wrong column shows up.
CStringTable Headings() {
  CStringTable strings;
  for (const ColumnTableRow& row : kColumnTable)
    strings.Set(row.nHeadingString, "H" + std::to_string(row.nField));
  return strings;
}

// Reduces the shown columns to field numbers in display order. The list holds pointers, so the
// column array must live at least as long as it does.
std::vector<int> Fields(const ShownColumns& shown) {
  std::vector<int> fields;
  for (const CColumnInfo* column : shown) fields.push_back(column->m_nField);
  return fields;
}

}  // namespace

TEST(ColumnsTest, NoSettingsGiveTheBuiltInColumns) {
  const ColumnArray columns = LoadColumns(CProfile(), false, Headings());
  // With false only the displayed columns come back; with true, further down, the hidden ones take
  // their places among them as well.
  EXPECT_EQ(Fields(BuildShownColumns(columns, false)), (std::vector<int>{1, 3, 6, 2, 8, 7, 10}));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].m_nField, kColumnTable[i].nField);
    EXPECT_EQ(columns[i].m_nWidth, kColumnTable[i].nWidth);
    EXPECT_EQ(columns[i].m_nAlign, static_cast<int>(kColumnTable[i].eAlign));
    EXPECT_EQ(columns[i].m_strHeading, "H" + std::to_string(kColumnTable[i].nField));
  }
  EXPECT_EQ(Fields(BuildShownColumns(columns, true)),
            (std::vector<int>{1, 3, 6, 2, 4, 5, 8, 7, 9, 10, 14, 11, 12, 13, 15}));
  // The track column comes after the fourteen, hidden, right-aligned.
  EXPECT_EQ(columns[14].m_nField, 15);
  EXPECT_FALSE(columns[14].m_bShown);
  EXPECT_EQ(columns[14].m_nOrder, 15);
  EXPECT_EQ(columns[14].m_nAlign, static_cast<int>(ColumnAlign::Right));
}

// Width is always read; the other keys only while "ColumnsSettings" is on, with 0 for a missing
// key, so a missing section hides the column and sorts it first when all columns are shown.
TEST(ColumnsTest, SettingsAreReadByTheColumnsSettingsRule) {
  const CProfile settings(
      "[Column3]\nWidth=222\nAlignment=1\nDisplayed=1\nOrder=5\n"
      "[Column2]\nDisplayed=1\nOrder=5\nAlignment=9\n"
      "[Column5]\nDisplayed=1\nOrder=1\nWidth=-4\n");
  // With the flag off, [Column3] changes the width of its column but not its alignment, and the
  // order stays that of the table.
  const ColumnArray off = LoadColumns(settings, false, Headings());
  EXPECT_EQ(off[1].m_nWidth, 222);
  EXPECT_EQ(off[1].m_nAlign, 0);
  EXPECT_EQ(off[5].m_nWidth, 65);  // a negative width falls back to the table
  EXPECT_EQ(Fields(BuildShownColumns(off, false)), (std::vector<int>{1, 3, 6, 2, 8, 7, 10}));

  const ColumnArray on = LoadColumns(settings, true, Headings());
  EXPECT_EQ(on[1].m_nAlign, 1);
  EXPECT_EQ(on[3].m_nAlign, 0);  // 9 is no alignment
  // Title and Artist share order 5 and keep table order (Title is row 1, Artist row 3).
  EXPECT_EQ(Fields(BuildShownColumns(on, false)), (std::vector<int>{5, 3, 2}));
  const std::vector<int> all = Fields(BuildShownColumns(on, true));
  ASSERT_EQ(all.size(), 15u);
  // Eleven columns have no Order key and so count as 0; they come first, in table order. Field 5
  // with order 1 follows, then 3 and 2 with order 5.
  EXPECT_EQ((std::vector<int>(all.begin(), all.begin() + 11)),
            (std::vector<int>{1, 6, 4, 8, 7, 9, 10, 14, 11, 12, 13}));
  // The track column, which settings written before it lack, takes the table's order 15.
  EXPECT_EQ((std::vector<int>(all.begin() + 11, all.end())), (std::vector<int>{5, 3, 2, 15}));
}

// The track column's keys: the table's where its section lacks them, the stored ones otherwise;
// the stored numbers of the fourteen others keep their meaning.
TEST(ColumnsTest, TheTrackColumnReadsItsOwnSection) {
  // The second case has the section but not the keys, so the fallback goes key by key. The third
  // shows that a stored Order of 0 is a real value here and not taken for a missing key.
  const struct {
    const char* settings;
    bool shown;
    int order;
    int align;
  } cases[] = {
      {"", false, 15, 1},
      {"[Column15]\nWidth=40\n", false, 15, 1},
      {"[Column15]\nDisplayed=1\nOrder=0\nAlignment=2\n", true, 0, 2},
      {"[Column15]\nDisplayed=0\nOrder=3\n", false, 3, 1},
  };
  for (const auto& c : cases) {
    const ColumnArray on = LoadColumns(CProfile(c.settings), true, Headings());
    EXPECT_EQ(on[14].m_bShown, c.shown) << c.settings;
    EXPECT_EQ(on[14].m_nOrder, c.order) << c.settings;
    EXPECT_EQ(on[14].m_nAlign, c.align) << c.settings;
    EXPECT_FALSE(on[13].m_bShown) << "Mode keeps the rule of missing keys";
  }
  // Shown by the options and saved, it reads back where it was put.
  ColumnArray columns = LoadColumns(CProfile(), false, Headings());
  columns[14].m_bShown = true;
  // Columns of equal order keep table order, which would put this last row behind the others. It
  // comes first below because 0 is less than the order of each other shown column.
  columns[14].m_nOrder = 0;
  CProfile settings;
  SaveColumnSettings(columns, settings);
  // The default passed is 0, so a 1 can only come from a saved key.
  EXPECT_EQ(settings.GetInt("Column15", "Displayed", 0), 1);
  EXPECT_EQ(Fields(BuildShownColumns(LoadColumns(settings, true, Headings()), false)),
            (std::vector<int>{15, 1, 3, 6, 2, 8, 7, 10}));
}

TEST(ColumnsTest, LongHeadingIsCutAtACharacterBoundary) {
  CStringTable strings = Headings();
  // The "b" is a literal of its own because it is a hex digit: written straight after \xA9 it
  // would become part of the escape.
  strings.Set(103, std::string(98, 'a') + "\xC3\xA9" + "b");  // 'é' straddles byte 99
  const ColumnArray columns = LoadColumns(CProfile(), false, strings);
  // The heading has 101 bytes, and a cut after 99 would keep \xC3 without its second byte, which
  // is broken UTF-8. The whole character goes, leaving 98.
  EXPECT_EQ(columns[0].m_strHeading, std::string(98, 'a'));
}

TEST(ColumnsTest, SavedSettingsReadBack) {
  ColumnArray columns = LoadColumns(CProfile(), false, Headings());
  columns[4].m_bShown = true;
  columns[4].m_nOrder = 0;
  columns[9].m_nAlign = 2;
  CProfile settings;
  SaveColumnSettings(columns, settings);
  EXPECT_EQ(settings.GetInt("User settings", "ColumnsSettings", 0), 1);
  // Set after SaveColumnSettings has run, so the 321 read back below can only have been stored by
  // SaveColumnWidths.
  columns[0].m_nWidth = 321;
  SaveColumnWidths(BuildShownColumns(columns, false), settings);
  EXPECT_FALSE(settings.HasKey("Column5", "Width"));  // Size is not shown

  const ColumnArray back = LoadColumns(settings, true, Headings());
  EXPECT_EQ(back[0].m_nWidth, 321);
  EXPECT_EQ(back[9].m_nAlign, 2);
  EXPECT_EQ(Fields(BuildShownColumns(back, false)), (std::vector<int>{4, 1, 3, 6, 2, 8, 7, 10}));
}

TEST(ColumnsTest, ColumnClicksMoveThePrimaryKeyToTheSecondary) {
  struct Step {
    int field;
    // Primary key, then secondary. The number is the field, a minus sign means descending and 0
    // means no key.
    CSortKeys after;
  };
  // Title, Artist, Artist, Title from no sorting.
  const Step steps[] = {{3, {3, 0}}, {2, {2, 3}}, {2, {-2, 3}}, {3, {3, -2}}, {3, {-3, -2}}, {-3, {3, -2}}};
  CSortKeys keys;
  for (const Step& step : steps) {
    // A click on another column makes it the ascending primary key and moves the old one,
    // direction included, to second place: {-2, 3} and a click on 3 give {3, -2}. A click on the
    // primary column only flips its sign. The last step passes -3, which still counts as column 3
    // and turns {-3, -2} into {3, -2}.
    keys = ColumnClick(keys, step.field);
    EXPECT_EQ(keys, step.after) << "after clicking " << step.field;
  }
}

TEST(ColumnsTest, TwoLevelSortIsStable) {
  struct Row {
    int a;
    int b;
    // The position before sorting; it identifies the row and shows whether equal rows kept their
    // order.
    int source;
  };
  std::vector<Row> rows{{2, 1, 0}, {1, 2, 1}, {2, 2, 2}, {1, 1, 3}, {2, 1, 4}, {1, 2, 5}};
  // The comparison applies the direction itself: for key -2 it compares b and reverses the result,
  // so the larger b comes first.
  auto compare = [](const Row& x, const Row& y, int key) {
    const int k = key < 0 ? -key : key;
    const int r = key < 0 ? -1 : 1;
    const int vx = k == 1 ? x.a : x.b;
    const int vy = k == 1 ? y.a : y.b;
    return vx < vy ? -r : vx > vy ? r : 0;
  };
  // Sorts by a ascending, then b descending. Rows 1, 3 and 5 have a = 1 and b = 2, 1, 2, which
  // gives 1, 5, 3; rows 0, 2 and 4 have a = 2 and b = 1, 2, 1, which gives 2, 0, 4. The pairs 1, 5
  // and 0, 4 are equal in both keys and stay as they were.
  SortTwoLevel(rows, CSortKeys{1, -2}, compare);
  std::vector<int> order;
  for (const Row& row : rows) order.push_back(row.source);
  EXPECT_EQ(order, (std::vector<int>{1, 5, 3, 2, 0, 4}));

  std::vector<Row> unchanged = rows;
  // Key 0 must leave the rows alone without asking the comparison, which would take 0 for column b
  // and reorder them.
  StableSortByKey(unchanged, 0, compare);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(unchanged[i].source, rows[i].source);
}

namespace {

struct RecordFixture {
  CStringTable strings;
  CAudioOptions options{strings};
  // Held by pointer, so a reference returned by Add stays valid when the vector grows.
  std::vector<std::unique_ptr<CMp3File>> records;

  RecordFixture() {
    strings.Set(130, "%d selected files");
    // The width of 5 pads with spaces, hence the two leading blanks in "  3.5 MB".
    strings.Set(131, "%5.1f MB");
    strings.Set(132, "1 selected file");
    strings.Set(111, "<Undefined>");
  }
  CMp3File& Add(std::string artist, std::string title, std::string album, std::string date, int genre,
                int size, int time) {
    auto record = std::make_unique<CMp3File>(options);
    // The file name is built from the title, so this has to come before the title is moved into
    // the record.
    record->m_strFileName = title + ".mp3";
    record->m_strLocation = "/music";
    record->m_strArtist = std::move(artist);
    record->m_strTitle = std::move(title);
    record->m_strAlbum = std::move(album);
    record->m_strDate = std::move(date);
    record->m_nGenre = static_cast<std::uint8_t>(genre);
    record->m_nSize = size;
    record->m_nTime = time;
    records.push_back(std::move(record));
    return *records.back();
  }
  std::vector<const CAudioFile*> All() const {
    std::vector<const CAudioFile*> all;
    for (const auto& record : records) all.push_back(record.get());
    return all;
  }
};

}  // namespace

TEST(ColumnsTest, SelectionTextHasOneTabSeparatedLinePerRecord) {
  RecordFixture fixture;
  fixture.Add("Alpha", "One", "First", "1999", 17, 3512, 65);
  // An empty field still gets its tab, so the columns stay lined up. 3725 seconds are 1 hour, 2
  // minutes and 5 seconds; hours appear only when there are some.
  fixture.Add("Beta", "Two", "", "", 148, 1000, 3725);
  const ColumnArray columns = LoadColumns(CProfile(), false, Headings());
  EXPECT_EQ(SelectionText(fixture.All(), BuildShownColumns(columns, false)),
            "One.mp3\tOne\tFirst\tAlpha\t1999\tRock\t1:05\n"
            "Two.mp3\tTwo\t\tBeta\t\t<Undefined>\t1:02:05\n");
  EXPECT_EQ(SelectionText({}, BuildShownColumns(columns, false)), "");
}

TEST(ColumnsTest, SelectionStatusDescribesOneFileAndCountsSeveral) {
  RecordFixture fixture;
  fixture.Add("Alpha", "One", "First", "1999", 17, 3512, 65);
  // Genre 148 means no genre to the status line, which then drops the brackets, while
  // SelectionText writes "<Undefined>" for the same record.
  fixture.Add("Beta", "Two", "", "", 148, 1000, 3725);
  fixture.Add("Gamma", "Three", "", "", 200, 0, 0);

  const CSelectionStatus one = SelectionStatus({fixture.records[0].get()}, fixture.strings);
  EXPECT_EQ(one.m_strDescription, "Alpha - One - Album : First - 1999 [ Rock ]");
  EXPECT_EQ(one.m_strCount, "1 selected file");
  // 3512 gives 3.5, so a megabyte counts as 1000 of these units; dividing by 1024 would show 3.4.
  EXPECT_EQ(one.m_strSize, "  3.5 MB");
  EXPECT_EQ(one.m_strTime, "1:05");

  // Empty album and year, no genre: artist and title only.
  EXPECT_EQ(SelectionStatus({fixture.records[1].get()}, fixture.strings).m_strDescription, "Beta - Two");
  // An index above 148 is no "no genre" marker for the status line.
  EXPECT_EQ(SelectionStatus({fixture.records[2].get()}, fixture.strings).m_strDescription,
            "Gamma - Three [ <Undefined> ]");

  const CSelectionStatus two =
      SelectionStatus({fixture.records[0].get(), fixture.records[1].get()}, fixture.strings);
  EXPECT_EQ(two.m_strDescription, "");
  EXPECT_EQ(two.m_strCount, "2 selected files");
  EXPECT_EQ(two.m_strSize, "  4.5 MB");
  // The times are added before formatting: 65 + 3725 = 3790 seconds, or 1:03:10.
  EXPECT_EQ(two.m_strTime, "1:03:10");

  // With nothing selected the count is blank, but size and time are still written out as zero.
  const CSelectionStatus none = SelectionStatus({}, fixture.strings);
  EXPECT_EQ(none.m_strCount, "");
  EXPECT_EQ(none.m_strSize, "  0.0 MB");
  EXPECT_EQ(none.m_strTime, "0:00");
}
