/*
 * Checks a set of free helper functions for text, fonts, colours, dates, paths, files, shell
 * targets and the screen cursor, mostly by comparing their results with literal expected values.
 * Several of them read or change process-wide state: the format settings, MonthFirst, the root
 * folder and the screen's cursor. The tests that change formats hold a SavedFormats to undo it,
 * while the folder test resets its state by a last call. The ISO week test also recomputes the
 * rule on its own over a range of years, and the file test works on a real file in the Windows
 * temp folder.
 */
#include "console/Utilidades.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "Application.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Restores the process-wide formats a test changes.
struct SavedFormats {
  // The copies are taken when the object is built, so it has to be declared before a test makes
  // its first change.
  TFormatSettings saved = FormatSettings();
  bool monthFirst = MonthFirst;
  // Runs on leaving the test's scope, also when a failed ASSERT returns early, so later tests
  // don't inherit the changed formats.
  ~SavedFormats() {
    FormatSettings() = saved;
    MonthFirst = monthFirst;
  }
};

TEST(Utilidades, LatinCase) {
  // Accented letters are single bytes here, and the two cases lie 0x20 apart as in ASCII: 0xF1
  // turns into 0xD1.
  EXPECT_EQ(UpperCaseLatin("a\xF1o"), "A\xD1O");
  // The literal is split because a hex escape swallows the hex digits after it: the b and e of
  // "ber" would otherwise become part of \xFC.
  EXPECT_EQ(UpperCaseLatin("\xFC" "ber"), "\xFC" "BER");  // ü is kept
  EXPECT_EQ(UpperCaseLatin("\xE1\xE9\xED\xF3\xFA"), "\xC1\xC9\xCD\xD3\xDA");
  // 0xD1 and 0xDA are lowered, but 0xC0 is expected to stay as it is.
  EXPECT_EQ(LowerCaseLatin("\xD1" "AND\xDA \xC0"), "\xF1" "and\xFA \xC0");
  EXPECT_EQ(CapitalizeFirst("\xF1" "and\xFA"), "\xD1" "and\xFA");
  EXPECT_EQ(CapitalizeFirst(""), "");
  EXPECT_EQ(CountChar("a;b;;c", ';'), 3);
}

TEST(Utilidades, SplitBySemicolon) {
  TStringList list;
  // The old item shows that the list is emptied first: left in place, it would make the count 4.
  list.Add("old");
  // An empty item between two semicolons is kept, but the semicolon at the end closes "b" and does
  // not open a fourth item.
  SplitBySemicolon("a;;b;", &list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list[1], "");
  EXPECT_EQ(list[2], "b");
  SplitBySemicolon("", &list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(Utilidades, FontRecords) {
  // The name has 60 characters and the record is expected to keep the first 50 at most.
  TFontRecord r = MakeFontRecord(String(60, 'x'), 9, TFontStyles{fsItalic}, clRed, 1);
  EXPECT_EQ(r.Name.size(), 50u);
  TFont font;
  r.Name = "Tahoma";
  ApplyFontRecord(r, &font);
  EXPECT_EQ(font.GetName(), "Tahoma");
  EXPECT_EQ(font.GetSize(), 9);
  EXPECT_TRUE(font.GetStyle().Contains(fsItalic));
  EXPECT_EQ(font.GetColor(), clRed);
  // clNone stands for "leave the colour alone", so the font stays red while bold is switched on.
  SetFontBoldColor(&font, true, clNone);
  EXPECT_TRUE(font.GetStyle().Contains(fsBold));
  EXPECT_EQ(font.GetColor(), clRed);
  SetFontBoldColor(&font, false, clNavy);
  EXPECT_EQ(font.GetColor(), clNavy);
  ApplyFontRecord(r, nullptr);  // nothing to do
}

TEST(Utilidades, Colours) {
  // 0 takes the table's 20 %, below 1 is 1 %, 100 and more are 99 %.
  EXPECT_EQ(DarkenColor(0x646464, 0), 0x505050);
  // The channels are darkened one by one: 0xC8 is 200 and gives 100 (0x64), 0x64 gives 50 (0x32),
  // and 0x32 gives 25 (0x19).
  EXPECT_EQ(DarkenColor(0xC86432, 50), 0x643219);
  EXPECT_EQ(DarkenColor(0x646464, -5), 0x636363);
  // At 99 % a channel of 255 keeps 2.55, which rounds to 3.
  EXPECT_EQ(DarkenColor(0xFFFFFF, 100), 0x030303);
  EXPECT_EQ(DarkenColor(0x0A0A0A, 25), 0x080808);  // 7.5 to the even neighbour
  EXPECT_EQ(SchemeColor(0), 0xEEEEEE);
  EXPECT_EQ(SchemeColor(2), 0xDDDDDD);
  EXPECT_EQ(SchemeColor(1), 0xFFFFFF);
  EXPECT_EQ(SchemeColor(7), 0xFFFFFF);
}

TEST(Utilidades, NormalizeDateFormats) {
  SavedFormats keep;
  // monthFirst is true where M comes before d in the date format, so "yyyy-MM-dd" counts as month
  // first. In the expected times an h goes in front unless the format opens with two hour letters:
  // "H:mm" becomes "hH:mm", "HH:mm" stays, and "mm:ss" becomes "hmm:ss".
  struct Case {
    const char* date;
    const char* time;
    bool monthFirst;
    const char* shortDate;
    const char* shortTime;
  } cases[] = {
      {"yyyy-MM-dd", "H:mm", true, "mm/dd/yyyy", "hH:mm"},
      {"d.M.yyyy", "HH:mm", false, "dd/mm/yyyy", "HH:mm"},
      {"M/d/yyyy", "h:mm AMPM", true, "mm/dd/yyyy", "hh:mm AMPM"},
      {"dd/MM/yy", "mm:ss", false, "dd/mm/yyyy", "hmm:ss"},
  };
  for (const Case& c : cases) {
    FormatSettings().ShortDateFormat = c.date;
    FormatSettings().ShortTimeFormat = c.time;
    // Starts from another separator, so that the slash found below must come from the call.
    FormatSettings().DateSeparator = '-';
    NormalizeDateFormats();
    SCOPED_TRACE(c.date);
    EXPECT_EQ(MonthFirst, c.monthFirst);
    EXPECT_EQ(FormatSettings().ShortDateFormat, c.shortDate);
    EXPECT_EQ(FormatSettings().ShortTimeFormat, c.shortTime);
    EXPECT_EQ(FormatSettings().LongTimeFormat, c.shortTime);
    EXPECT_EQ(FormatSettings().DateSeparator, '/');
    EXPECT_EQ(FormatSettings().TimeSeparator, ':');
  }
}

TEST(Utilidades, DateTexts) {
  SavedFormats keep;
  TDateTime d = EncodeDate(2009, 3, 5);  // a Thursday, ISO week 10
  EXPECT_EQ(DateYear(d), 2009);
  EXPECT_EQ(DateMonth(d), 3);
  EXPECT_EQ(DateDay(d), 5);
  EXPECT_EQ(WeekdayName(d, false), "thursday");
  EXPECT_EQ(MonthName(3, true), "March");
  EXPECT_EQ(MonthName(d, false), "march");
  MonthFirst = true;
  EXPECT_EQ(FormatDateText(false, d), "March 5, 2009");
  EXPECT_EQ(FormatDateText(true, d), "March 5, 2009, week 10");
  MonthFirst = false;
  EXPECT_EQ(FormatDateText(false, d), "5 March 2009");
  EXPECT_EQ(FormatLongDate(false, d), "Thursday, 5 March 2009");
  EXPECT_EQ(FormatLongDate(true, d), "Thursday, 5 March 2009, week 10");
  // Fixes the time part of the next text; without it the result would depend on the settings in
  // force. "nn" means minutes.
  FormatSettings().LongTimeFormat = "hh:nn";
  EXPECT_EQ(FormatDateAtTime(d + EncodeTime(7, 5, 0, 0)), "Thursday, 5 March 2009 at 07:05");
}

TEST(Utilidades, IsoWeekNumbers) {
  // Most of these dates lie near New Year, where the week can belong to the neighbouring year:
  // Saturday 1 January 2005 is still in week 53 of 2004, and Monday 29 December 2008 is already in
  // week 1 of 2009.
  struct Case {
    Word y, m, d;
    Integer week;
  } cases[] = {
      {2009, 3, 5, 10}, {2005, 1, 1, 53}, {2008, 12, 29, 1}, {2010, 1, 3, 53}, {2009, 12, 31, 53}, {2012, 1, 2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DateWeekNumber(EncodeDate(c.y, c.m, c.d)), c.week) << c.y << "-" << c.m;
  // Every day of 1999..2030 against the ordinal-date rule: week =
  // (ordinal - weekday + 10) div 7, where 0 is the last week of the year
  // before and 53 is week 1 of the next when that year has only 52.
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  auto weekday = [](int y, int m, int d) {  // 1 Monday .. 7 Sunday (Sakamoto)
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day comes last. For 5 March
    // 2009 the sum is 2009 + 502 - 20 + 5 + 2 + 5 = 2503, and 2503 % 7 is 4, a Thursday.
    if (m < 3) y -= 1;
    int w = (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;  // 0 Sunday
    return w == 0 ? 7 : w;
  };
  auto weeksIn = [&](int y) {
    int jan1 = weekday(y, 1, 1);
    // A year has 53 ISO weeks when it starts on a Thursday, or on a Wednesday if it is a leap
    // year.
    return jan1 == 4 || (leap(y) && jan1 == 3) ? 53 : 52;
  };
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  for (TDateTime d = EncodeDate(1999, 1, 1); d < EncodeDate(2031, 1, 1); d += 1) {
    Word y, m, dd;
    DecodeDate(d, y, m, dd);
    int ordinal = cum[m - 1] + dd + (m > 2 && leap(y) ? 1 : 0);
    // 5 March 2009 is day 64 and a Thursday: (64 - 4 + 10) / 7 is week 10. 1 January 2005 is day 1
    // and a Saturday: (1 - 6 + 10) / 7 is 0, so it takes the last week of 2004.
    int w = (ordinal - weekday(y, m, dd) + 10) / 7;
    if (w < 1) w = weeksIn(y - 1);
    else if (w > weeksIn(y)) w = 1;
    // The added 0.75 makes it 18:00, which must not move the date into another week.
    ASSERT_EQ(DateWeekNumber(d + 0.75), w) << y << "-" << m << "-" << dd;
  }
}

TEST(Utilidades, RelativeDays) {
  TDateTime day = EncodeDate(2020, 2, 28);
  TDateTime lateEvening = day + EncodeTime(23, 59, 0, 0);
  TDateTime nextMorning = day + 1 + EncodeTime(0, 1, 0, 0);
  // The two times are two minutes apart, yet midnight lies between them: calendar days are
  // counted, not spans of 24 hours.
  EXPECT_EQ(DaysBetween(lateEvening, nextMorning), 1);
  EXPECT_EQ(RelativeDayText(false, lateEvening, nextMorning), "1 day to go");
  EXPECT_EQ(RelativeDayText(true, day + 0.1, day + 0.9), "Today");
  EXPECT_EQ(RelativeDayText(false, day, day - 3), "3 days ago");
  EXPECT_EQ(RelativeDayText(true, day, day + 2), "2 days to go");
  EXPECT_EQ(DaysText(0), "0 days");
}

TEST(Utilidades, JoinPath) {
  EXPECT_EQ(JoinPath("C:\\Data\\", "\\file.txt"), "C:\\Data\\file.txt");
  EXPECT_EQ(JoinPath("C:\\Data", "file.txt"), "C:\\Data\\file.txt");
  // Outer spaces are dropped, and runs of backslashes shrink to one, both at the join and inside
  // the second part.
  EXPECT_EQ(JoinPath("  C:\\Data\\\\\\", "sub\\\\x.dat "), "C:\\Data\\sub\\x.dat");
  EXPECT_EQ(JoinPath("", "C:\\a.txt"), "C:\\a.txt");
  // A network path keeps its leading double backslash.
  EXPECT_EQ(JoinPath("\\\\server\\share", "f.dat").substr(0, 2), "\\\\");
}

TEST(Utilidades, FilesAndFolders) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  String dir = JoinPath(tmp, "utilidades_test");
  CreateDirectoryA(dir.c_str(), nullptr);
  String file = JoinPath(dir, "f.bin");
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written;
  WriteFile(h, "12345", 5, &written, nullptr);
  // The file was opened with share mode 0, so it is closed before the helpers look at it.
  CloseHandle(h);
  EXPECT_EQ(GetFileSizeBytes(file), 5);
  EXPECT_EQ(GetFileSizeBytes(JoinPath(dir, "missing.bin")), 0);
  EXPECT_TRUE(FileExistsQuiet(file));
  EXPECT_TRUE(FileExistsQuiet(dir));  // folders count too
  EXPECT_FALSE(FileExistsQuiet(JoinPath(dir, "missing.bin")));
  EXPECT_FALSE(FileExistsQuiet("   "));
  Integer kind = GetDriveKind(file);
  UINT sys = GetDriveTypeA(file.substr(0, 3).c_str());
  // For a drive that Windows calls fixed, GetDriveKind may also answer removable; otherwise both
  // must agree.
  EXPECT_TRUE(kind == Integer(sys) || (sys == DRIVE_FIXED && kind == DRIVE_REMOVABLE)) << kind;
  DeleteFileA(file.c_str());
  RemoveDirectoryA(dir.c_str());

  EXPECT_FALSE(GetExeFileName(true).empty());
  EXPECT_EQ(GetExeFileName(false) + ".exe", GetExeFileName(true));
  EXPECT_NE(GetExeFolder().back(), '\\');
  SetRootFolder("");
  EXPECT_EQ(GetRootFolder(), GetExeFolder());
  SetRootFolder("C:\\Root");
  EXPECT_EQ(GetRootFolder(), "C:\\Root");
  // The root folder outlives this test, so the value set above is taken back.
  SetRootFolder("");
  EXPECT_FALSE(OsGetComputerName().empty());
}

TEST(Utilidades, ShellOpenTarget) {
  EXPECT_EQ(ShellOpenTarget(" user@example.org "), "mailto:user@example.org");
  EXPECT_EQ(ShellOpenTarget("MailTo:user@example.org"), "MailTo:user@example.org");
  // An @ alone does not make a mail address: a target that already has a scheme is left unchanged.
  EXPECT_EQ(ShellOpenTarget("http://user@example.org/"), "http://user@example.org/");
  EXPECT_EQ(ShellOpenTarget("C:\\doc.txt"), "C:\\doc.txt");
}

TEST(Utilidades, CursorStack) {
  Screen->SetCursor(crDefault);
  PushWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  PushWaitCursor(crHandPoint);
  EXPECT_EQ(Screen->GetCursor(), crHandPoint);
  PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  // Beyond 20 saved cursors the pushes are counted but change nothing, and
  // their pops do nothing, so the saved cursors come back in order.
  Screen->SetCursor(crArrow);
  PushWaitCursor(crHandPoint);
  // Starts at 1 because the hand cursor's push took the first place; these pushes fill the rest.
  for (int i = 1; i < MaxSavedCursors; ++i) PushWaitCursor(crHourGlass);
  PushWaitCursor(crCross);
  PushWaitCursor(crCross);
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EXPECT_EQ(SavedCursorCount(), MaxSavedCursors + 2);
  PopWaitCursor();
  PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  // The last of these pops brings back the hand cursor, which the first hourglass push had saved.
  // The arrow, saved before it, needs one more pop.
  for (int i = 1; i < MaxSavedCursors; ++i) PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHandPoint);
  PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crArrow);
  EXPECT_EQ(SavedCursorCount(), 0);
  Screen->SetCursor(crCross);
  // With nothing saved, a pop sets the default cursor and does not keep the cross.
  PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crDefault);
}

}  // namespace
