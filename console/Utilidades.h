#pragma once
// Free routines shared by every console unit: Spanish-aware case, date texts,
// program folders and files, drive kinds, shell start-up of documents, the
// wait-cursor stack, font records and the console's colour table.
#include <functional>

#include "Colors.h"
#include "Controls.h"
#include "DBGrid.h"
#include "GraphicsObjects.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

// ---------------------------------------------------------------- text

String UpperCaseLatin(const String& Text);
String LowerCaseLatin(const String& Text);
String CapitalizeFirst(const String& Text);
// Clears List and appends the parts between ";" (inner empty parts kept,
// nothing for a trailing separator).
void SplitBySemicolon(const String& Text, TStrings* List);
Integer CountChar(const String& Text, char C);

// ---------------------------------------------------------------- fonts

struct TFontRecord {
  String Name;  // at most 50 characters
  Integer Size = 0;
  TFontStyles Style;
  TColor Color = clBlack;
  Byte Charset = 1;
};

TFontRecord MakeFontRecord(const String& Name, Integer Size, TFontStyles Style, TColor Color, Byte Charset);
void ApplyFontRecord(const TFontRecord& Record, TFont* Font);
void SetFontBoldColor(TFont* Font, bool Bold, TColor Color);

// ---------------------------------------------------------------- colours

// The console's colour table; entry 10 is a switch (1 = on), entry 11 a
// percentage. Nothing changes it at run time.
inline constexpr Integer ConsoleColors[12] = {
    0x800000,  // message text and highlighted labels
    0xFFFFE0,  // editable control with the focus
    0xEEEEEE,  // read-only controls (scheme 0)
    0xFFFFFF,  // editable controls (scheme 1 and any other)
    0xDDDDDD,  // scheme 2
    0xFFE3FF,  // header panel style 0, background
    0xFFFFFF,  // header panel style 1, background
    0x800000,  // header panel style 0, text
    0x000080,  // header panel style 1, text
    0x808000,  // selected grid row while the grid has no focus
    1,         // tool bar gradient
    20,        // default darkening percentage
};

TColor DarkenColor(TColor Color, Integer Percent);
TColor SchemeColor(Integer Scheme);

// ---------------------------------------------------------------- dates

// Set by NormalizeDateFormats: day and month order of the date texts.
extern bool MonthFirst;

void NormalizeDateFormats();
Word DateYear(TDateTime Date);
Word DateMonth(TDateTime Date);
Word DateDay(TDateTime Date);
String WeekdayName(TDateTime Date, bool Capitalise);
String MonthName(Integer Month, bool Capitalise);
String MonthName(TDateTime Date, bool Capitalise);
Integer DateWeekNumber(TDateTime Date);  // ISO 8601
String FormatDateText(bool WithWeek, TDateTime Date);
String FormatLongDate(bool WithWeek, TDateTime Date);
String FormatDateAtTime(TDateTime Date);
Integer DaysBetween(TDateTime First, TDateTime Second);
String DaysText(Integer N);
String RelativeDayText(bool Capitalise, TDateTime Reference, TDateTime Date);

// ---------------------------------------------------------------- program and environment

// The computer name is OsGetComputerName (platform/os), shared with the engine.
String GetWindowsUserName();
String GetExeFileName(bool WithExtension);
String GetExeFolder();
// The start-up sets the root folder once it is settled; empty clears it.
void SetRootFolder(const String& Folder);
String GetRootFolder();
String GetSpecialFolder(Integer Csidl);
Int64 GetFileSizeBytes(const String& Path);
String JoinPath(const String& Folder, const String& Name);
bool FileExistsQuiet(const String& Path);
// Drive type codes: 0 unknown, 1 no root, 2 removable (USB fixed drives
// included), 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
Integer GetDriveKind(const String& Path);
// The text ShellOpen hands to the shell: a mail address gets "mailto:".
String ShellOpenTarget(const String& Document);
// A program started hidden (SW_HIDE) gets no window at all, not even a console.
// False when the shell could not open the document.
bool ShellOpen(const String& Document, const String& Parameters, const String& Folder, Integer ShowCommand);
// Restores the top-level window of the class and brings it to the top; false when there is none.
bool ActivateProgramWindow(const String& WindowClass);
void RunOrActivateProgram(const String& Document, const String& Parameters, const String& Folder,
                          Integer ShowCommand, const String& WindowClass, bool SingleInstance);
void PostQuitToWindow(const String& WindowClass, const String& Title);

// ---------------------------------------------------------------- cursor stack

inline constexpr Integer MaxSavedCursors = 20;
void PushWaitCursor(TCursor Cursor = crHourGlass);
void PopWaitCursor();
Integer SavedCursorCount();

// Pushes the hourglass for one scope.
class TWaitCursorScope {
 public:
  explicit TWaitCursorScope(TCursor Cursor = crHourGlass) { PushWaitCursor(Cursor); }
  ~TWaitCursorScope() { PopWaitCursor(); }
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;
};

// ---------------------------------------------------------------- data entry

class TCustomPanel;
class TField;
class TToolBar;

// The numeric key filter on Text with the caret at Position (0-based) and a control's Tag
// (units digit not 0: decimals allowed; 10 or more: a leading sign allowed): the key to type,
// or 0 when it is refused. Control keys always pass; "." and the locale's separator type
// the locale's separator.
char FilterNumericKey(const String& Text, Integer Position, intptr_t Tag, char Key);
// The Tag that configures the filter.
intptr_t NumericTag(bool AllowDecimals, bool AllowSign);

// The shared handlers that forms assign to their controls and fields.
class tClaseAux {
 public:
  // Works on edits (plain, masked, data-aware) and combo boxes through their
  // text, caret and Tag; any other control raises EInvalidCast.
  void NumericKeyPress(TObject* Sender, char& Key);
  void FloatFieldSetText(TField* Sender, const String& Text);
  void IntegerFieldSetText(TField* Sender, const String& Text);
  // The focused editable control is highlighted; leaving it after a refused text brings the
  // focus back.
  void HighlightEnter(TObject* Sender);
  void HighlightExit(TObject* Sender);
  // Reading resets it to true.
  bool TakeLastValidation();
  // The control highlighted now, if any.
  TWinControl* Highlighted() const { return FHighlighted; }
  // Puts a column dragged to another place back where it was.
  void ColumnMoved(TObject* Sender, Integer FromIndex, Integer ToIndex);
  // A selected cell of an unfocused grid that keeps its selection visible is drawn on teal.
  void DrawColumnCell(TObject* Sender, const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State);
  // The light gradient behind a tool bar's buttons, while the colour table's switch is on.
  void ToolBarCustomDraw(TToolBar* Sender, const TRect& ARect, bool& DefaultDraw);

 private:
  // Forgets the highlighted control when it is freed without an exit (its form closed): a later
  // control at the same address is not taken for it.
  class THighlightWatch : public TComponent {
   public:
    explicit THighlightWatch(tClaseAux& Owner) : TComponent(nullptr), FOwner(Owner) {}

   protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

   private:
    tClaseAux& FOwner;
  };
  void SetHighlighted(TWinControl* Control);

  bool FLastValidation = true;
  THighlightWatch FWatch{*this};
  TWinControl* FHighlighted = nullptr;
  TColor FSavedColor = clWindow;
  String FSavedDisplayFormat;
};

tClaseAux& ClaseAux();

// An edit gets the Tag and, unless it has one, the key filter; a data-aware edit on a
// numeric field also the field's validator. A closed dataset is reported, not raised.
void AttachNumericValidator(TWinControl* Edit, bool AllowDecimals, bool AllowSign);
// Editable entry controls under Container get the highlight handlers where they have none.
void ColorDataControls(TWinControl* Container);
// Mode 0 read-only (colour entry 2, no tab stop), 1 editable (colour entry 3, tab stop);
// combo boxes and lookup controls are enabled only in mode 1.
void SetControlEditable(TWinControl* Control, Integer Mode, bool SetCtl3D);
void SetContainerEditable(TWinControl* Container, Integer Mode, bool SetCtl3D);
void SetContainerEditColor(TWinControl* Container, Integer Scheme);
// Style 0 or 1 of the colour table, bold.
void StylePanelHeader(TCustomPanel* Panel, Integer Style);
bool ConfirmCancelChanges();
bool ConfirmDeleteRecord(const String& Name);
// The shared grid handlers, each only where the grid has none.
void HookDBGrid(TDBGrid* Grid);
void HookGridDrawing(TDBGrid* Grid);
// Border width 0 and the gradient painter; a bar that paints itself already keeps its
// handler and, with Warn, says so.
void AttachToolBarGradient(TToolBar* ToolBar, bool Warn);

// One band of the tool bar gradient over Length pixels in Count bands.
struct TGradientBand {
  Integer Start = 0;
  Integer Length = 0;
  TColor Color = 0;
};
TGradientBand ToolBarGradientBand(Integer Index, Integer Count, Integer Length, TColor From, TColor To);
// The gradient painter's bands from From to To over the bar's height (across its width
// when it stands on the left or the right), while the colour table's switch is on.
void PaintToolBarGradient(TToolBar* Bar, const TRect& ARect, TColor From, TColor To);

// ---------------------------------------------------------------- unit start-up

// Normalises the date formats and empties the cursor stack; the start-up of
// the program calls it once, before any form exists.
void InitializeUtilidades();
void FinalizeUtilidades();
