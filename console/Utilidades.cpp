/*
 * Holds the console's shared helpers: text, fonts, colours, dates in words, paths and drives,
 * starting programs, a stack of saved cursors, and the wiring of entry controls.
 * InitializeUtilidades must run before dates are put into words, since it sets MonthFirst and the
 * global formats. The functions that wire controls, fields and grids set a handler only where none
 * is assigned. Those handlers forward to the single object from ClaseAux(), which keeps the state
 * they share: the highlighted control, its saved colour and display format, and the result of the
 * last validation.
 */
#include "console/Utilidades.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winioctl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "console/Avisos.h"
#include "console/ConsoleSeams.h"
#include "Application.h"
#include "ComboBox.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBMemo.h"
#include "Edit.h"
#include "Memo.h"
#include "StdCtrls.h"
#include "ToolBar.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/Exceptions.h"
#include "ExtCtrls.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

// Set by NormalizeDateFormats from the order of day and month in the short date format;
// FormatDateText chooses between "January 5, 2021" and "5 January 2021" by it.
bool MonthFirst = false;

namespace {

// Windows-1252 codes of the Spanish accented letters.
constexpr char kLowerAccented[] = "\xE1\xE9\xED\xF1\xF3\xFA";
// Parallel to the lower-case table: the position found in one picks the letter in the other, so
// both must keep the same length and order.
constexpr char kUpperAccented[] = "\xC1\xC9\xCD\xD1\xD3\xDA";

// Empty until SetRootFolder is called; GetRootFolder then falls back to the program's own folder.
String gRootFolder;
TCursor gSavedCursors[MaxSavedCursors];
// Pushes beyond the stack's room are counted, so that their pops do nothing
// and the saved cursors come back in order.
Integer gSavedCursorCount = 0;

// Indexed by DayOfWeek - 1, and DayOfWeek gives 1 for Sunday, so Sunday must stay first.
const char* const kWeekdays[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
const char* const kMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                 "july",    "august",   "september", "october", "november", "december"};

// GetModuleFileNameA fills the whole buffer and returns its size when the name does not fit, so
// only a smaller result is complete. The buffer doubles from 260 until the name fits; at 33280,
// the first size past the limit, whatever was read is returned. A failed call gives an empty
// string.
String ModuleFileName() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return String();
    if (n < buf.size()) return String(buf.data(), n);
    if (buf.size() >= 32768) return String(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

String ExpandPath(const String& Path) {
  if (Path.empty()) return Path;
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(Path.c_str(), sizeof(buf), buf, nullptr);
  // With too small a buffer the call returns the size it needs, so a result of that size or more
  // means that nothing usable was written. The path then goes back as it came.
  if (n == 0 || n >= sizeof(buf)) return Path;
  return String(buf, n);
}

// True when the fixed drive with this letter is attached through USB.
bool DriveOnUsb(char Letter) {
  String device = String("\\\\.\\") + Letter + ":";
  // Access 0 is enough to query a device's properties and needs no administrator rights, which
  // opening a drive for reading would.
  HANDLE h = CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool usb = false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // The descriptor's length varies, so it is read twice: first only its head, whose bytes 4 to 7
  // hold the full size, then the whole into a buffer of that size.
  Byte header[12] = {};
  DWORD got = 0;
  if (DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), header, sizeof(header), &got,
                      nullptr) &&
      got >= 8) {
    // Put together low byte first: 28 03 00 00 in hexadecimal gives 0x328, which is 808 bytes.
    DWORD size = static_cast<DWORD>(header[4]) | (static_cast<DWORD>(header[5]) << 8) |
                 (static_cast<DWORD>(header[6]) << 16) | (static_cast<DWORD>(header[7]) << 24);
    // The descriptor's size comes from the driver: take it only within sane bounds.
    constexpr DWORD kBusEnd = offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE);
    // The lower bound makes sure that the buffer reaches to the end of BusType, so the copy below
    // stays inside it. The check on got asks the same of what was really read.
    if (size >= kBusEnd && size <= 65536) {
      std::vector<Byte> desc(size);
      if (DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), desc.data(), size, &got,
                          nullptr) &&
          got >= kBusEnd) {
        STORAGE_BUS_TYPE bus;
        memcpy(&bus, desc.data() + offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType), sizeof(bus));
        usb = bus == 7;
      }
    }
  }
  CloseHandle(h);
  return usb;
}

}  // namespace

// ---------------------------------------------------------------- text

String UpperCaseLatin(const String& Text) {
  String r = Text;
  for (char& c : r) {
    // strchr also finds the terminator when asked for NUL, so a NUL character is kept out of the
    // search. Characters not in the table go through UpCase.
    const char* p = c ? strchr(kLowerAccented, c) : nullptr;
    c = p ? kUpperAccented[p - kLowerAccented] : UpCase(c);
  }
  return r;
}

String LowerCaseLatin(const String& Text) {
  String r = Text;
  for (char& c : r) {
    const char* p = c ? strchr(kUpperAccented, c) : nullptr;
    c = p ? kLowerAccented[p - kUpperAccented] : LoCase(c);
  }
  return r;
}

String CapitalizeFirst(const String& Text) {
  if (Text.empty()) return Text;
  return UpperCaseLatin(Text.substr(0, 1)) + Text.substr(1);
}

void SplitBySemicolon(const String& Text, TStrings* List) {
  if (!List) return;
  List->Clear();
  size_t start = 0;
  // Empty items in the middle are kept, but nothing is added after a last semicolon: "a;;b" gives
  // three items, "a;b;" gives two, and an empty text leaves the list empty.
  while (start < Text.size()) {
    size_t sep = Text.find(';', start);
    if (sep == String::npos) {
      List->Add(Text.substr(start));
      break;
    }
    List->Add(Text.substr(start, sep - start));
    start = sep + 1;
  }
}

Integer CountChar(const String& Text, char C) {
  Integer n = 0;
  for (char c : Text)
    if (c == C) ++n;
  return n;
}

// ---------------------------------------------------------------- fonts

TFontRecord MakeFontRecord(const String& Name, Integer Size, TFontStyles Style, TColor Color, Byte Charset) {
  TFontRecord r;
  r.Name = Name.substr(0, 50);
  r.Size = Size;
  r.Style = Style;
  r.Color = Color;
  r.Charset = Charset;
  return r;
}

void ApplyFontRecord(const TFontRecord& Record, TFont* Font) {
  if (!Font) return;
  Font->SetName(Record.Name);
  Font->SetSize(Record.Size);
  Font->SetStyle(Record.Style);
  Font->SetColor(Record.Color);
  Font->SetCharset(Record.Charset);
}

// Only adds: with Bold false a bold font stays bold, and clNone leaves the colour as it was.
void SetFontBoldColor(TFont* Font, bool Bold, TColor Color) {
  if (!Font) return;
  if (Bold) {
    TFontStyles s = Font->GetStyle();
    s.Include(fsBold);
    Font->SetStyle(s);
  }
  if (Color != clNone) Font->SetColor(Color);
}

// ---------------------------------------------------------------- colours

TColor DarkenColor(TColor Color, Integer Percent) {
  try {
    // Zero asks for the default percentage in the palette; other values are held between 1 and 99,
    // so a request for 100 does not give plain black. For example, 20 percent on a channel of 244
    // gives 244 * 80 / 100 = 195.2, stored as 195.
    Integer p = Percent;
    if (p == 0)
      p = ConsoleColors[11];
    else if (p < 1)
      p = 1;
    else if (p >= 100)
      p = 99;
    Cardinal rgb = ColorToRGB(Color);
    // These two name no real colour, so they are handed back instead of being darkened as if they
    // were numbers. Other system colours come back as plain RGB values.
    if (Color == clNone || Color == clDefault) return Color;
    auto channel = [p](Cardinal v) -> Cardinal {
      // Halves go to the even neighbour, as the class library rounds.
      Int64 c = static_cast<Int64>(std::nearbyint(static_cast<double>(v) * (100 - p) / 100.0));
      // Needed for the palette's percentage, which is not held to 1..99 above: a value over 100
      // would make the channel negative.
      if (c < 0) c = 0;
      if (c > 255) c = 255;
      return static_cast<Cardinal>(c);
    };
    Cardinal r = channel(rgb & 0xFF), g = channel((rgb >> 8) & 0xFF), b = channel((rgb >> 16) & 0xFF);
    return static_cast<TColor>(r | (g << 8) | (b << 16));
  } catch (const Exception&) {
    return Color;  // a colour that can't be darkened is drawn as it is
  }
}

// Scheme 1 and unknown values share entry 3. Schemes 0 and 1 give the same colours that
// SetControlEditable gives to read-only and editable controls.
TColor SchemeColor(Integer Scheme) {
  if (Scheme == 0) return ConsoleColors[2];
  if (Scheme == 2) return ConsoleColors[4];
  return ConsoleColors[3];
}

// ---------------------------------------------------------------- dates

void NormalizeDateFormats() {
  TFormatSettings& fs = FormatSettings();
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  String upper = UpperCase(fs.ShortDateFormat);
  // Pos counts from 1. "M/D/YYYY" has M at 1 and D at 3, so the month comes first; "DD/MM/YYYY"
  // has D at 1 and M at 4, so it does not. A year-first format such as "YYYY-MM-DD" counts as
  // month first too.
  int d = Pos("D", upper), m = Pos("M", upper);
  MonthFirst = d > m;
  fs.ShortDateFormat = MonthFirst ? "mm/dd/yyyy" : "dd/mm/yyyy";
  String lower = LowerCase(fs.ShortTimeFormat);
  // Doubles a single h so that hours take two digits: "h:mm" becomes "hh:mm". Pos is 1-based and
  // insert is 0-based, hence h - 1.
  if (CountChar(lower, 'h') < 2) {
    int h = Pos("h", lower);
    fs.ShortTimeFormat.insert(h > 0 ? static_cast<size_t>(h - 1) : 0, "h");
  }
  fs.LongTimeFormat = fs.ShortTimeFormat;
}

Word DateYear(TDateTime Date) {
  Word y, m, d;
  DecodeDate(Date, y, m, d);
  return y;
}

Word DateMonth(TDateTime Date) {
  Word y, m, d;
  DecodeDate(Date, y, m, d);
  return m;
}

Word DateDay(TDateTime Date) {
  Word y, m, d;
  DecodeDate(Date, y, m, d);
  return d;
}

String WeekdayName(TDateTime Date, bool Capitalise) {
  String s = kWeekdays[DayOfWeek(Date) - 1];
  return Capitalise ? CapitalizeFirst(s) : s;
}

String MonthName(Integer Month, bool Capitalise) {
  if (Month < 1 || Month > 12) return String();
  String s = kMonths[Month - 1];
  return Capitalise ? CapitalizeFirst(s) : s;
}

String MonthName(TDateTime Date, bool Capitalise) { return MonthName(Integer(DateMonth(Date)), Capitalise); }

// Moves to the Thursday of the same Monday-to-Sunday week and counts whole weeks from 1 January of
// that day's year. Friday 1 January 2021 has iso 5, so its Thursday is 31 December 2020, day 365
// counted from 0; 365 / 7 + 1 gives week 53.
Integer DateWeekNumber(TDateTime Date) {
  // The week belongs to the year of its Thursday.
  TDateTime day = std::trunc(Date);
  int iso = DayOfWeek(day) - 1;  // 0 = Sunday
  if (iso == 0) iso = 7;
  TDateTime thursday = day + (4 - iso);
  TDateTime jan1 = EncodeDate(DateYear(thursday), 1, 1);
  // The half day keeps the truncation from losing a day should the difference fall a hair below a
  // whole number.
  return static_cast<Integer>(std::trunc(thursday - jan1 + 0.5)) / 7 + 1;
}

String FormatDateText(bool WithWeek, TDateTime Date) {
  Word y, m, d;
  DecodeDate(Date, y, m, d);
  String text = MonthFirst ? Format("%s %d, %d", MonthName(Integer(m), true), Integer(d), Integer(y))
                           : Format("%d %s %d", Integer(d), MonthName(Integer(m), true), Integer(y));
  if (WithWeek) text = Format("%s, week %d", text, DateWeekNumber(Date));
  return text;
}

// The week is appended here and not asked of FormatDateText, so it appears once, at the end:
// "Friday, 1 January 2021, week 53".
String FormatLongDate(bool WithWeek, TDateTime Date) {
  String text = WeekdayName(Date, true) + ", " + FormatDateText(false, Date);
  if (WithWeek) text = Format("%s, week %d", text, DateWeekNumber(Date));
  return text;
}

String FormatDateAtTime(TDateTime Date) {
  return FormatLongDate(false, Date) + " " + Format("at %s", TimeToStr(Date));
}

// Counts changes of date, not spans of 24 hours: from 23:00 to 01:00 the next morning is 1. The
// result is negative when Second is the earlier day.
Integer DaysBetween(TDateTime First, TDateTime Second) {
  return static_cast<Integer>(std::trunc(Second) - std::trunc(First));
}

String DaysText(Integer N) {
  if (N == 1) return "1 day";
  return IntToStr(N) + " days";
}

// The sign of the difference picks the wording, with Reference as the starting day: -1 gives "1
// day ago", 3 gives "3 days to go".
String RelativeDayText(bool Capitalise, TDateTime Reference, TDateTime Date) {
  Integer d = DaysBetween(Reference, Date);
  String s;
  if (d == 0)
    s = "today";
  else if (d > 0)
    s = Format("%s to go", DaysText(d));
  else
    s = Format("%s ago", DaysText(-d));
  return Capitalise ? CapitalizeFirst(s) : s;
}

// ---------------------------------------------------------------- program and environment

String GetWindowsUserName() {
  char buf[400] = {};
  DWORD n = sizeof(buf);
  if (!GetUserNameA(buf, &n)) return String();
  return String(buf);
}

String GetExeFileName(bool WithExtension) {
  String name = ExtractFileName(ModuleFileName());
  return WithExtension ? name : ChangeFileExt(name, "");
}

String GetExeFolder() { return ExcludeTrailingPathDelimiter(ExtractFilePath(ModuleFileName())); }

void SetRootFolder(const String& Folder) { gRootFolder = Folder; }

String GetRootFolder() {
  if (!gRootFolder.empty()) return gRootFolder;
  return ExpandPath(GetExeFolder());
}

String GetSpecialFolder(Integer Csidl) {
  char buf[MAX_PATH] = {};
  // The create flag makes the system create the folder if it does not exist yet, so a path that
  // comes back can be used at once. Failure gives an empty string.
  if (FAILED(SHGetFolderPathA(nullptr, Csidl | CSIDL_FLAG_CREATE, nullptr, 0, buf))) return String();
  return String(buf);
}

Int64 GetFileSizeBytes(const String& Path) {
  // Sharing for both reading and writing lets a file that another program holds open for writing
  // be measured too. A file that cannot be opened reports 0, the same as an empty one.
  HANDLE h = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD size = GetFileSize(h, nullptr);
  CloseHandle(h);
  return size == INVALID_FILE_SIZE ? 0 : static_cast<Int64>(size);
}

// The result is made absolute at the end, so with an empty Folder a relative Name is resolved
// against the process's current directory.
String JoinPath(const String& Folder, const String& Name) {
  String s = Folder.empty() ? Name : IncludeTrailingPathDelimiter(Folder) + Name;
  s = Trim(s);
  size_t first = s.find("\\\\");
  // A double backslash at the very start marks a network path and has to stay, so such a path
  // skips this step. Elsewhere one backslash is removed at a time until no pair is left, which
  // brings longer runs down to one as well.
  if (first != 0) {
    for (size_t p = s.find("\\\\"); p != String::npos; p = s.find("\\\\")) s.erase(p, 1);
  }
  return ExpandPath(s);
}

bool FileExistsQuiet(const String& Path) {
  if (Trim(Path).empty()) return false;
  // Keeps the system from showing its own message box for a drive without a disk. The mode belongs
  // to the whole process, so the old one is put back before returning.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  WIN32_FIND_DATAA data;
  // FindFirstFileA also matches folders and takes wildcards, so both a folder's path and a pattern
  // with at least one match count as found.
  HANDLE h = FindFirstFileA(Path.c_str(), &data);
  bool found = h != INVALID_HANDLE_VALUE;
  if (found) FindClose(h);
  SetErrorMode(old);
  return found;
}

Integer GetDriveKind(const String& Path) {
  try {
    String full = ExpandPath(Path);
    String root;
    // GetDriveTypeA wants a root that ends in a backslash: "C:\Data\x" is cut to "C:\", and
    // "\\server\share\dir" to "\\server\share\". A path of neither form has no root to ask about
    // and gives 0.
    if (full.size() >= 2 && full[1] == ':') {
      root = full.substr(0, 2) + "\\";
    } else if (full.size() > 2 && full[0] == '\\' && full[1] == '\\') {
      size_t server = full.find('\\', 2);
      size_t share = server == String::npos ? String::npos : full.find('\\', server + 1);
      root = IncludeTrailingPathDelimiter(share == String::npos ? full : full.substr(0, share));
    } else {
      return 0;
    }
    UINT kind = GetDriveTypeA(root.c_str());
    // USB hard disks report themselves as fixed drives, so the bus is asked and they are returned
    // as removable. The length of 3 picks out drive letters; a network root has none to open.
    if (kind == DRIVE_FIXED && root.size() == 3 && DriveOnUsb(root[0])) return DRIVE_REMOVABLE;
    return static_cast<Integer>(kind);
  } catch (const Exception&) {
    return 0;  // an unknown kind of drive, as the system says for a bad path
  }
}

String ShellOpenTarget(const String& Document) {
  String doc = Trim(Document);
  String upper = UpperCaseLatin(doc);
  // An "@" marks a mail address unless the text begins as a web or FTP address, where it may
  // appear too: "user@host" becomes "mailto:user@host". Without "@" the document is returned
  // untrimmed, so ShellOpen trims it again where that matters.
  if (upper.find('@') != String::npos && !StartsStr("HTTP://", upper) && !StartsStr("HTTPS://", upper) &&
      !StartsStr("FTP://", upper)) {
    if (!StartsStr("MAILTO:", upper)) return "mailto:" + doc;
    return doc;
  }
  return Document;
}

bool ShellOpen(const String& Document, const String& Parameters, const String& Folder, Integer ShowCommand) {
  if (Document.empty()) return false;
  String target = ShellOpenTarget(Document);
  // A function set in ConsoleSeams takes over the whole launch. It receives the target after the
  // mail prefix has been added, and its answer is the result.
  if (ConsoleSeams().ShellOpen) return ConsoleSeams().ShellOpen(target, Parameters, Folder, ShowCommand);
  // The shell gives a console program a console window of its own even when
  // asked to hide it; a program started hidden gets none at all.
  if (ShowCommand == SW_HIDE && EndsText(".exe", Trim(target))) {
    // With no separate program name given, CreateProcessA takes the program from the command line,
    // so the quotes keep a path with spaces in one piece.
    String command = "\"" + Trim(target) + "\"";
    if (!Parameters.empty()) command += " " + Parameters;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        Folder.empty() ? nullptr : Folder.c_str(), &startup, &process))
      return false;
    // Closing the handles does not end the program; nothing here waits for it, and open handles
    // would leak with each start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }
  HWND owner = Application ? Application->GetHandle() : nullptr;
  // Above 32 is success.
  return reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", target.c_str(),
                                                 Parameters.empty() ? nullptr : Parameters.c_str(),
                                                 Folder.empty() ? nullptr : Folder.c_str(), ShowCommand)) > 32;
}

bool ActivateProgramWindow(const String& WindowClass) {
  HWND wnd = FindWindowA(WindowClass.c_str(), nullptr);
  if (!wnd) return false;
  // Restored only when minimised, because SW_RESTORE would also shrink a maximised window.
  if (IsIconic(wnd)) ShowWindow(wnd, SW_RESTORE);
  BringWindowToTop(wnd);
  SetForegroundWindow(wnd);
  return true;
}

void RunOrActivateProgram(const String& Document, const String& Parameters, const String& Folder,
                          Integer ShowCommand, const String& WindowClass, bool SingleInstance) {
  // Without a window class there is nothing to search for, so the document is started just as when
  // several copies are allowed.
  if (!SingleInstance || WindowClass.empty()) {
    ShellOpen(Document, Parameters, Folder, ShowCommand);
    return;
  }
  HWND wnd = FindWindowA(WindowClass.c_str(), nullptr);
  if (!wnd) {
    ShellOpen(Document, Parameters, Folder, ShowCommand);
    return;
  }
  // A visible start only needs the running copy brought to the front; a hidden one (0 is SW_HIDE)
  // goes on to replace it.
  if (ShowCommand != 0) {
    ActivateProgramWindow(WindowClass);
    return;
  }
  // A running copy is asked to end so that the document starts hidden; a
  // copy that never ends must not hold the console forever.
  constexpr DWORD kGiveUpMs = 10000;
  DWORD start = GetTickCount();
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
  // gives 0x200, which is 512 ms. The window is searched for again in each round, so further
  // windows of the same class are asked to quit as well. After the time limit the document is
  // started anyway.
  while (wnd && GetTickCount() - start < kGiveUpMs) {
    PostMessageA(wnd, WM_QUIT, 0, 0);
    if (Application) Application->ProcessMessages();
    Sleep(20);
    wnd = FindWindowA(WindowClass.c_str(), nullptr);
  }
  ShellOpen(Document, Parameters, Folder, ShowCommand);
}

void PostQuitToWindow(const String& WindowClass, const String& Title) {
  // A null title matches whatever title the window has, so an empty Title searches by class alone.
  HWND wnd = FindWindowA(WindowClass.c_str(), Title.empty() ? nullptr : Title.c_str());
  if (wnd) PostMessageA(wnd, WM_QUIT, 0, 0);
}

// ---------------------------------------------------------------- cursor stack

void PushWaitCursor(TCursor Cursor) {
  if (!Screen) return;
  // The count goes up even when there is no room, which is what lets PopWaitCursor recognise the
  // matching pop. In that case the screen's cursor is left as it is. Otherwise the first push uses
  // slot 0.
  if (gSavedCursorCount++ >= MaxSavedCursors) return;
  gSavedCursors[gSavedCursorCount - 1] = Screen->GetCursor();
  Screen->SetCursor(Cursor);
}

void PopWaitCursor() {
  if (!Screen) return;
  // This pop belongs to a push that found no room and changed nothing, so there is no cursor to
  // restore.
  if (gSavedCursorCount > MaxSavedCursors) {
    --gSavedCursorCount;
  } else if (gSavedCursorCount > 0) {
    Screen->SetCursor(gSavedCursors[--gSavedCursorCount]);
  } else {
    // A pop without a push falls back to the default cursor and leaves the count at 0.
    Screen->SetCursor(crDefault);
  }
}

Integer SavedCursorCount() { return gSavedCursorCount; }

// ---------------------------------------------------------------- unit start-up

void InitializeUtilidades() {
  NormalizeDateFormats();
  gSavedCursorCount = 0;
}

void FinalizeUtilidades() { gSavedCursorCount = 0; }

// ---------------------------------------------------------------- data entry

char FilterNumericKey(const String& Text, Integer Position, intptr_t Tag, char Key) {
  // Control keys such as backspace pass. The cast matters where char is signed: accented letters
  // would otherwise be negative and slip through as control keys.
  if (static_cast<unsigned char>(Key) < 32) return Key;
  // Reads the rule as NumericTag packs it: 0 digits only, 1 with decimals, 10 with a sign, 11 with
  // both.
  const bool decimals = Tag % 10 != 0;
  const bool sign = Tag >= 10;
  const bool hasSign = Text.find_first_of("+-") != String::npos;
  const char separator = FormatSettings().DecimalSeparator;
  if (Key == separator || Key == '.') {
    // One separator at most, and none in front of an existing sign. A point that is accepted is
    // turned into the separator of the current format, so the point key works where the comma is
    // used.
    if (!decimals || Text.find(separator) != String::npos || (Position == 0 && hasSign)) return 0;
    return separator;
  }
  if (Key == '+' || Key == '-') return sign && Position == 0 && !hasSign ? Key : 0;
  if (Key < '0' || Key > '9') return 0;
  // With the caret at 0 and a sign already there, a digit would land before the sign and make
  // something like "5-3".
  return Position == 0 && hasSign ? 0 : Key;
}

intptr_t NumericTag(bool AllowDecimals, bool AllowSign) { return (AllowDecimals ? 1 : 0) + (AllowSign ? 10 : 0); }

tClaseAux& ClaseAux() {
  // Created on first use and shared from then on, so what one handler stores is there for the
  // next.
  static tClaseAux instance;
  return instance;
}

namespace {

TDataSource* DataSourceOf(TWinControl* Control) {
  if (auto* edit = dynamic_cast<TDBEdit*>(Control)) return edit->GetDataSource();
  if (auto* memo = dynamic_cast<TDBMemo*>(Control)) return memo->GetDataSource();
  if (auto* lookup = dynamic_cast<TDBLookupControl*>(Control)) return lookup->GetDataSource();
  return nullptr;
}

bool IsDataAware(TWinControl* Control) {
  return dynamic_cast<TDBEdit*>(Control) || dynamic_cast<TDBMemo*>(Control) ||
         dynamic_cast<TDBLookupControl*>(Control);
}

// Read-only as the control sees it: a data-aware one asks its data link.
bool IsReadOnlyControl(TWinControl* Control) {
  if (auto* edit = dynamic_cast<TCustomEdit*>(Control)) return edit->GetReadOnly();
  if (auto* lookup = dynamic_cast<TDBLookupControl*>(Control)) return lookup->GetReadOnly();
  return false;
}

bool IsEditable(TWinControl* Control) {
  if (Control == nullptr || !Control->GetEnabled()) return false;
  if (IsDataAware(Control) || dynamic_cast<TCustomComboBox*>(Control)) {
    if (IsReadOnlyControl(Control)) return false;
    TDataSource* source = DataSourceOf(Control);
    // A data set that is only browsing makes its controls not editable, whatever their own
    // settings say. A control without a source or data set, a plain combo box for one, is judged
    // by its own state alone.
    return source == nullptr || source->GetDataSet() == nullptr || source->GetDataSet()->GetState() != dsBrowse;
  }
  return !IsReadOnlyControl(Control);
}

bool IsEntryControl(TWinControl* Control) {
  return dynamic_cast<TCustomEdit*>(Control) || dynamic_cast<TCustomComboBox*>(Control) ||
         dynamic_cast<TCustomListBox*>(Control) || dynamic_cast<TDBLookupControl*>(Control);
}

// The numeric field whose display format the highlight clears while it is edited.
TNumericField* EditedNumericField(TWinControl* Control) {
  auto* edit = dynamic_cast<TDBEdit*>(Control);
  if (edit == nullptr) return nullptr;
  TField* field = edit->GetField();
  // Currency fields give null and so keep their display format while being edited. A null field
  // fails the casts and gives null too.
  if (auto* number = dynamic_cast<TFloatField*>(field))
    return number->GetCurrency() || dynamic_cast<TCurrencyField*>(field) ? nullptr : number;
  return dynamic_cast<TIntegerField*>(field);
}

template <typename F>
void ForEachControl(TWinControl* Container, const F& Visit) {
  // Visits a control before its children and goes down through the whole tree. The container
  // itself is not visited, and children that are not window controls are passed over.
  for (Integer i = 0; i < Container->GetControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(Container->GetControl(i));
    if (child == nullptr) continue;
    Visit(child);
    ForEachControl(child, Visit);
  }
}

void AssignNumericKeyFilter(TWinControl* Edit, bool AllowDecimals, bool AllowSign) {
  // The tag is written even when the control already has a key handler. The handler set here reads
  // it at each key, so calling this again with other rules changes the behaviour without a new
  // handler.
  Edit->SetTag(NumericTag(AllowDecimals, AllowSign));
  if (!Edit->OnKeyPress) Edit->OnKeyPress = [](TObject* Sender, char& Key) { ClaseAux().NumericKeyPress(Sender, Key); };
}

}  // namespace

void tClaseAux::NumericKeyPress(TObject* Sender, char& Key) {
  if (auto* combo = dynamic_cast<TCustomComboBox*>(Sender)) {
    Key = FilterNumericKey(combo->GetText(), combo->GetSelStart(), combo->GetTag(), Key);
    return;
  }
  auto* edit = dynamic_cast<TCustomEdit*>(Sender);
  if (edit == nullptr) throw EInvalidCast("Invalid class typecast");
  Key = FilterNumericKey(edit->GetText(), edit->GetSelStart(), edit->GetTag(), Key);
}

void tClaseAux::FloatFieldSetText(TField* Sender, const String& Text) {
  double value = 0;
  // An empty text is valid and clears the field instead of storing 0. An invalid one leaves the
  // field as it was and records the failure, which HighlightExit picks up to return the focus to
  // the control.
  if (!Text.empty() && !TryStrToFloat(Text, value, FormatSettings().DecimalSeparator)) {
    FLastValidation = false;
    ShowNotice("Error", Format("\"%s\" is not a valid floating point value", {Text}), mkWarning);
    return;
  }
  FLastValidation = true;
  if (Text.empty())
    Sender->Clear();
  else
    Sender->SetAsFloat(value);
}

void tClaseAux::IntegerFieldSetText(TField* Sender, const String& Text) {
  int32_t value = 0;
  if (!Text.empty() && !TryStrToInt(Text, value)) {
    FLastValidation = false;
    ShowNotice("Error", Format("\"%s\" is not a valid integer value", {Text}), mkWarning);
    return;
  }
  FLastValidation = true;
  if (Text.empty())
    Sender->Clear();
  else
    Sender->SetAsInteger(value);
}

void tClaseAux::HighlightEnter(TObject* Sender) {
  auto* control = dynamic_cast<TWinControl*>(Sender);
  if (!IsEditable(control)) return;
  SetHighlighted(control);
  // Saved before the highlight colour is set below, since HighlightExit puts this value back.
  FSavedColor = control->GetColor();
  // Emptied first, so that a format saved for an earlier control is never given to this one.
  FSavedDisplayFormat.clear();
  if (TNumericField* field = EditedNumericField(control); field && !field->GetDisplayFormat().empty()) {
    FSavedDisplayFormat = field->GetDisplayFormat();
    field->SetDisplayFormat(String());
  }
  control->SetColor(TColor(ConsoleColors[1]));
}

void tClaseAux::HighlightExit(TObject* Sender) {
  auto* control = dynamic_cast<TWinControl*>(Sender);
  if (control == nullptr) return;
  // The colour goes back even when the control stopped being editable meanwhile
  // (a post in between): it must not stay highlighted.
  if (control == FHighlighted) {
    if (TNumericField* field = EditedNumericField(control); field && !FSavedDisplayFormat.empty())
      field->SetDisplayFormat(FSavedDisplayFormat);
    FSavedDisplayFormat.clear();
    control->SetColor(FSavedColor);
    SetHighlighted(nullptr);
  }
  // Stands outside the test above, so a failed entry brings the focus back even to a control that
  // was not highlighted. Taking the result resets it to true, so one failure pulls the focus back
  // only once.
  if (!TakeLastValidation()) {
    try {
      control->SetFocus();
    } catch (const Exception&) {
      // A control that cannot take the focus now keeps its value shown.
    }
  }
}

void tClaseAux::SetHighlighted(TWinControl* Control) {
  if (FHighlighted == Control) return;
  // The watch moves along with the pointer, so FWatch hears of the destruction of just the control
  // that is highlighted now.
  if (FHighlighted != nullptr) FHighlighted->RemoveFreeNotification(&FWatch);
  FHighlighted = Control;
  if (Control != nullptr) Control->FreeNotification(&FWatch);
}

void tClaseAux::THighlightWatch::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The pointer is cleared directly: going through SetHighlighted would call
  // RemoveFreeNotification on a control that is being destroyed.
  if (Operation == opRemove && AComponent == FOwner.FHighlighted) FOwner.FHighlighted = nullptr;
}

bool tClaseAux::TakeLastValidation() {
  const bool last = FLastValidation;
  FLastValidation = true;
  return last;
}

void tClaseAux::ColumnMoved(TObject* Sender, Integer FromIndex, Integer ToIndex) {
  auto* grid = dynamic_cast<TDBGrid*>(Sender);
  if (grid == nullptr || ToIndex < 0 || ToIndex >= grid->GetColumnCount()) return;
  // Sends the column now at ToIndex back to FromIndex, which undoes the move that put it there.
  grid->GetColumn(ToIndex)->SetIndex(FromIndex);
}

void tClaseAux::DrawColumnCell(TObject* Sender, const TRect& Rect, Integer DataCol, TColumn* Column,
                               TGridDrawState State) {
  auto* grid = dynamic_cast<TDBGrid*>(Sender);
  if (grid == nullptr) return;
  // Gives the selected cells a colour of their own while the grid is without focus. It has to come
  // before the default drawing, which uses the canvas brush as it finds it.
  if (State.Contains(gdSelected) && grid->GetOptions().Contains(dgAlwaysShowSelection) && !grid->Focused())
    grid->GetCanvas()->GetBrush()->SetColor(TColor(ConsoleColors[9]));
  grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

void tClaseAux::ToolBarCustomDraw(TToolBar* Sender, const TRect& ARect, bool&) {
  const TColor from = TColor(0xF4F4F4);
  PaintToolBarGradient(Sender, ARect, from, DarkenColor(from, ConsoleColors[11]));
}

void PaintToolBarGradient(TToolBar* Bar, const TRect& ARect, TColor From, TColor To) {
  if (ConsoleColors[10] != 1) return;
  // A bar docked at the left or right is tall and narrow, so its gradient runs across the width;
  // other bars are shaded from top to bottom.
  const bool across = Bar->GetAlign() == alLeft || Bar->GetAlign() == alRight;
  const Integer length = across ? ARect.Width() : ARect.Height();
  TCanvas* canvas = Bar->GetCanvas();
  for (Integer i = 0; i < length; ++i) {
    // Count and length are equal, so there is one band for each pixel: band i starts at i and is 2
    // long, and the next one paints over the overlap.
    const TGradientBand band = ToolBarGradientBand(i, length, length, From, To);
    canvas->GetBrush()->SetColor(band.Color);
    if (across)
      canvas->FillRect(TRect{ARect.Left + band.Start, ARect.Top, ARect.Left + band.Start + band.Length, ARect.Bottom});
    else
      canvas->FillRect(TRect{ARect.Left, ARect.Top + band.Start, ARect.Right, ARect.Top + band.Start + band.Length});
  }
}

void AttachNumericValidator(TWinControl* Edit, bool AllowDecimals, bool AllowSign) {
  auto* dbEdit = dynamic_cast<TDBEdit*>(Edit);
  // An edit not bound to data has no field to check the text, so the key filter is all it gets.
  if (dbEdit == nullptr) {
    AssignNumericKeyFilter(Edit, AllowDecimals, AllowSign);
    return;
  }
  TDataSource* source = dbEdit->GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  if (dataSet == nullptr || !dataSet->GetActive()) {
    ShowNotice("Error",
               Format("La base de datos del campo %s est\xE1 cerrada.\rNo se puede asignar control de errores al campo",
                      {dbEdit->GetName()}),
               mkWarning);
    return;
  }
  TField* field = dbEdit->GetField();
  if (field == nullptr) return;
  auto* numeric = dynamic_cast<TNumericField*>(field);
  // Where the field has an edit format or mask of its own, the key filter is left off and only the
  // check on the text applies.
  if ((numeric && numeric->GetEditFormat().empty()) || (!numeric && field->GetEditMask().empty()))
    AssignNumericKeyFilter(Edit, AllowDecimals, AllowSign);
  // The check sits on the field and not on the edit, so it also covers other controls bound to the
  // same field.
  if (!field->OnSetText) {
    if (AllowDecimals)
      field->OnSetText = [](TField* Sender, const String& Text) { ClaseAux().FloatFieldSetText(Sender, Text); };
    else
      field->OnSetText = [](TField* Sender, const String& Text) { ClaseAux().IntegerFieldSetText(Sender, Text); };
  }
}

void ColorDataControls(TWinControl* Container) {
  ForEachControl(Container, [](TWinControl* control) {
    // Decided at the time of the call: a control that is read-only now gets no handlers and will
    // not be highlighted if it becomes editable later.
    if (!IsEntryControl(control) || IsReadOnlyControl(control)) return;
    if (!control->OnEnter) control->OnEnter = [](TObject* Sender) { ClaseAux().HighlightEnter(Sender); };
    if (!control->OnExit) control->OnExit = [](TObject* Sender) { ClaseAux().HighlightExit(Sender); };
  });
}

void SetControlEditable(TWinControl* Control, Integer Mode, bool SetCtl3D) {
  const bool list = dynamic_cast<TCustomComboBox*>(Control) || dynamic_cast<TDBLookupControl*>(Control);
  auto* edit = dynamic_cast<TCustomEdit*>(Control);
  if (!list && edit == nullptr) return;
  // Lists are switched through Enabled, edits through ReadOnly, which still lets their text be
  // selected and copied. A Mode other than 0 or 1 disables a list and changes nothing else.
  if (list) Control->SetEnabled(Mode == 1);
  if (Mode != 0 && Mode != 1) return;
  if (edit) {
    edit->SetReadOnly(Mode == 0);
    if (SetCtl3D) edit->SetCtl3D(Mode == 1);
  }
  Control->SetColor(TColor(ConsoleColors[Mode == 0 ? 2 : 3]));
  // The Tab key passes over controls that cannot be edited.
  Control->SetTabStop(Mode == 1);
}

void SetContainerEditable(TWinControl* Container, Integer Mode, bool SetCtl3D) {
  ForEachControl(Container, [&](TWinControl* control) { SetControlEditable(control, Mode, SetCtl3D); });
}

void SetContainerEditColor(TWinControl* Container, Integer Scheme) {
  ForEachControl(Container, [&](TWinControl* control) {
    if (IsEntryControl(control) || dynamic_cast<TDBGrid*>(control) != nullptr) control->SetColor(SchemeColor(Scheme));
  });
}

void HookDBGrid(TDBGrid* Grid) {
  if (!Grid->OnColumnMoved)
    Grid->OnColumnMoved = [](TObject* Sender, Integer From, Integer To) { ClaseAux().ColumnMoved(Sender, From, To); };
}

void HookGridDrawing(TDBGrid* Grid) {
  if (!Grid->OnDrawColumnCell)
    Grid->OnDrawColumnCell = [](TObject* Sender, const TRect& Rect, Integer DataCol, TColumn* Column,
                                TGridDrawState State) { ClaseAux().DrawColumnCell(Sender, Rect, DataCol, Column, State); };
}

void AttachToolBarGradient(TToolBar* ToolBar, bool Warn) {
  ToolBar->SetBorderWidth(0);
  if (!ToolBar->OnCustomDraw) {
    ToolBar->OnCustomDraw = [](TToolBar* Sender, const TRect& ARect, bool& DefaultDraw) {
      ClaseAux().ToolBarCustomDraw(Sender, ARect, DefaultDraw);
    };
  } else if (Warn) {
    ShowNotice("", Format("Error: %s.OnCustomDraw ya est\xE1 asignado", {ToolBar->GetName()}), mkWarning);
  }
}

void StylePanelHeader(TCustomPanel* Panel, Integer Style) {
  // Other styles keep the panel's colours; the header is made bold in each case.
  if (Style == 0 || Style == 1) {
    Panel->SetColor(TColor(ConsoleColors[Style == 0 ? 5 : 6]));
    Panel->GetFont()->SetColor(TColor(ConsoleColors[Style == 0 ? 7 : 8]));
  }
  TFontStyles styles = Panel->GetFont()->GetStyle();
  styles.Include(fsBold);
  Panel->GetFont()->SetStyle(styles);
}

bool ConfirmCancelChanges() {
  return AskConfirmation("Cancel modifications", "Do you want to CANCEL the modifications made to this record?", true,
                         mkConfirmation, bmYesNo);
}

bool ConfirmDeleteRecord(const String& Name) {
  String text = "Do you want to DELETE this record?";
  if (!Name.empty()) text += "\r\r\"" + Name + "\"";
  return AskConfirmation("Delete record", text, true, mkConfirmation, bmYesNo);
}

TGradientBand ToolBarGradientBand(Integer Index, Integer Count, Integer Length, TColor From, TColor To) {
  // Rounding as the class library rounds: halves to even.
  auto round = [](double value) { return Integer(std::nearbyint(value)); };
  // The channels are cut straight out of the numbers, so From and To must be plain RGB values and
  // not system colours. The difference may be negative, so the shade can run either way: from 244
  // to 195 at index 64 of 128 is 244 - 24.5, and the half rounds to 24, giving 220.
  auto channel = [&](Integer shift) {
    const Integer from = (Integer(From) >> shift) & 0xFF;
    const Integer to = (Integer(To) >> shift) & 0xFF;
    return from + round(double(Index) * (to - from) / Count);
  };
  TGradientBand band;
  band.Start = round(double(Index) * Length / Count);
  // The extra pixel overlaps the next band, so that rounding leaves no gap: 128 bands over 100
  // pixels give 0.78, rounded to 1, so each is 2 long.
  band.Length = round(double(Length) / Count) + 1;
  band.Color = TColor(channel(0) | (channel(8) << 8) | (channel(16) << 16));
  return band;
}
