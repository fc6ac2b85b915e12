#pragma once
// The process-wide GUI objects: the application (message loop, exceptions,
// hints, help), the screen (cursors, forms, monitors, fonts) and the mouse.
#include <windows.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ControlHost.h"
#include "Controls.h"
#include "Forms.h"

class THintWindow;
class TTimer;

// One display monitor as the system reports it.
class TMonitor : public TObject {
 public:
  HMONITOR GetHandle() const { return FHandle; }
  Integer GetMonitorNum() const { return FMonitorNum; }
  TRect GetBoundsRect() const;
  TRect GetWorkareaRect() const;
  bool GetPrimary() const;
  Integer GetLeft() const { return GetBoundsRect().Left; }
  Integer GetTop() const { return GetBoundsRect().Top; }
  Integer GetWidth() const { return GetBoundsRect().Width(); }
  Integer GetHeight() const { return GetBoundsRect().Height(); }

 private:
  friend class TScreen;
  HMONITOR FHandle = nullptr;
  Integer FMonitorNum = 0;
};

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  // crDefault lets each control show its own cursor.
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // The system cursor for an identifier; unknown ones give the arrow.
  HCURSOR GetCursors(TCursor Index);
  // Registers a cursor; 0 removes a registered one.
  void SetCursors(TCursor Index, HCURSOR Handle);

  TCustomForm* GetActiveForm() const { return FActiveForm; }
  TWinControl* GetActiveControl() const { return FActiveControl; }
  Integer GetFormCount() const { return static_cast<Integer>(FForms.size()); }
  TCustomForm* GetForms(Integer Index) const { return FForms.at(Index); }

  Integer GetMonitorCount();
  TMonitor* GetMonitors(Integer Index);
  TMonitor* MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo Default = mdNearest);
  TMonitor* MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default = mdNearest);
  TMonitor* MonitorFromRect(const TRect& Rect, TMonitorDefaultTo Default = mdNearest);
  TMonitor* GetPrimaryMonitor();
  TRect GetDesktopRect();
  TRect GetWorkAreaRect();
  Integer GetWidth() { return GetSystemMetrics(SM_CXSCREEN); }
  Integer GetHeight() { return GetSystemMetrics(SM_CYSCREEN); }
  // Logical pixels per inch (the test seam may force it).
  Integer GetPixelsPerInch();

  TFont* GetMenuFont() const { return FMenuFont.get(); }
  TFont* GetHintFont() const { return FHintFont.get(); }
  TFont* GetIconFont() const { return FIconFont.get(); }
  // Reads the system's fonts again (after a settings change).
  void UpdateFonts();

  TNotifyEvent OnActiveFormChange, OnActiveControlChange;

 private:
  friend class TCustomForm;
  friend class TApplication;
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  void SetActiveForm(TCustomForm* Form);
  void SetActiveControl(TWinControl* Control);
  void RefreshMonitors();
  TMonitor* FindMonitor(HMONITOR Handle);

  TCursor FCursor = crDefault;
  std::map<TCursor, HCURSOR> FCursors;
  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveForm = nullptr;
  TWinControl* FActiveControl = nullptr;
  std::vector<std::unique_ptr<TMonitor>> FMonitors;
  std::unique_ptr<TFont> FMenuFont, FHintFont, FIconFont;
};

class TMouse {
 public:
  // Pixels the mouse must move before a pending drag starts.
  Integer DragThreshold = 5;
  bool DragImmediate = true;
  // Lines per wheel notch, from the system.
  Integer GetWheelScrollLines();
  bool GetWheelPresent() { return GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0; }
  TPoint GetCursorPos();
  void SetCursorPos(const TPoint& P) { ::SetCursorPos(P.X, P.Y); }
  HWND GetCapture() { return ::GetCapture(); }
  void SetCapture(HWND Wnd);
};

// What a control's hint says, handed to CM_HINTSHOW for last changes.
struct THintInfo {
  TControl* HintControl = nullptr;
  TPoint HintPos;
  Integer HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;
  TPoint CursorPos;
  Integer ReshowTimeout = 0;
  Integer HideTimeout = 0;
  String HintStr;
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using THelpEvent = std::function<bool(Word Command, intptr_t Data, bool& CallHelp)>;
using TShowHintEvent = std::function<void(String& HintStr, bool& CanShow, THintInfo& HintInfo)>;
using THintWindowFactory = std::function<THintWindow*(TComponent* Owner)>;

// The procedure Application.Initialize runs; a unit that needs start-up work
// there installs its own and calls the one it replaced.
using TInitProc = std::function<void()>;
// Installs Proc and answers the previous one.
TInitProc SetInitProc(TInitProc Proc);

class TApplication : public TComponent, public IControlHost {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // The hidden window that owns the forms.
  HWND GetHandle() const { return FHandle; }
  // Runs the initialization procedure when one is installed.
  void Initialize();
  // The system's message box owned by the active window (through the
  // message-box seam); answers IDOK, IDYES ...
  Integer MessageBox(const String& Text, const String& Caption, UINT Flags);
  // Creates a form owned by the application; the first becomes the main form.
  template <typename T>
  void CreateForm(T*& Reference) {
    T* form = NewForm<T>(this);
    Reference = form;
    if (FMainForm == nullptr) {
      FMainForm = form;
      AdoptMainFormWindow();
    }
  }
  // Shows the main form and serves messages until Terminate.
  void Run();
  void Terminate();
  bool GetTerminated() const { return FTerminated; }
  // Serves every message waiting in the queue, then returns.
  void ProcessMessages();
  // Serves one message, or idles (and waits) when there is none.
  void HandleMessage();
  // Serves one waiting message; false when the queue was empty.
  bool ProcessMessage(MSG& Msg);

  // The current exception (call inside a catch block): OnException, or the
  // default report. EAbort is silent.
  void HandleException(TObject* Sender) override;
  void ShowException(const std::exception& E);

  TCustomForm* GetMainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* Value) { FMainForm = Value; }
  bool GetShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool Value) { FShowMainForm = Value; }
  String GetTitle() const { return FTitle; }
  void SetTitle(const String& Value);
  bool GetActive() const { return FActive; }
  // Modal forms open right now.
  Integer GetModalLevel() const { return FModalLevel; }

  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  Integer HintPause = 500;
  Integer HintShortPause = 50;
  Integer HintHidePause = 2500;
  TColor HintColor = clInfoBk;
  THintWindowFactory HintWindowClass;
  String GetHint() const { return FHint; }
  void SetHint(const String& Value);
  // Shows the hint of the control under CursorPos now.
  void ActivateHint(const TPoint& CursorPos);
  void CancelHint();
  void HideHint();
  THintWindow* GetHintWindow() const { return FHintWindow; }

  // Whether a locale change broadcast re-reads the regional formats.
  bool GetUpdateFormatSettings() const { return FUpdateFormatSettings; }
  void SetUpdateFormatSettings(bool Value) { FUpdateFormatSettings = Value; }

  String HelpFile;
  // OnHelp decides; nothing else answers a help command.
  bool HelpCommand(Word Command, intptr_t Data);
  // Keyword, topic and context help go to the help system when a viewer is
  // registered, else straight to HelpCommand.
  bool HelpContext(intptr_t Context);
  bool HelpKeyword(const String& Keyword);
  bool HelpJump(const String& Topic);
  // The active form's own help file when it has one, else HelpFile.
  String GetCurrentHelpFile() const;

  // The control the mouse is over, as the last mouse check saw it.
  TControl* GetMouseControl() const { return FMouseControl; }
  // Sends the mouse enter and leave notifications for the control under
  // the cursor now; the message loop calls it for every mouse move and idle.
  void DoMouseIdle();
  // A control is going away: forget it.
  void ControlDestroyed(TControl* Control) override;
  // What the controls ask of the screen and of their popup menus.
  SmallInt ScreenCursor() override;
  HCURSOR CursorHandle(SmallInt Cursor) override;
  Integer DragThreshold() override;
  TPopupMenu* PopupMenuOf(TComponent* Component) override;
  bool PopupContextMenu(TControl* Control, TPoint Pos) override;

  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TMessageEvent OnMessage;
  THelpEvent OnHelp;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnHint, OnActivate, OnDeactivate;

 private:
  friend class TCustomForm;
  void Idle(const MSG& Msg);
  bool IsKeyMsg(MSG& Msg);
  bool IsHintMsg(MSG& Msg);
  void WndProc(TMessage& Message);
  void StartHintTimer(Integer Value);
  void StopHintTimer();
  void HintTimerExpired();

  HWND FHandle = nullptr;
  bool FTerminated = false;
  bool FActive = true;
  // A window the main form made while it was built belongs to the application's window, as every
  // other form's: the main form's owns itself and stands for the program (taskbar, and where a
  // window manager puts the keyboard when a dialog goes).
  void AdoptMainFormWindow();
  TCustomForm* FMainForm = nullptr;
  bool FShowMainForm = true;
  String FTitle;
  Integer FModalLevel = 0;
  bool FShowHint = true;
  String FHint;
  TControl* FMouseControl = nullptr;
  TControl* FHintControl = nullptr;
  THintWindow* FHintWindow = nullptr;
  TRect FHintCursorRect;
  bool FHintActive = false;
  UINT_PTR FHintTimer = 0;
  bool FHintShowing = false;
  bool FUpdateFormatSettings = true;
};

extern TApplication* Application;
extern TScreen* Screen;

// The form of this name (compared without letter case) among the screen's forms; nil when none.
TComponent* FindGlobalComponent(const String& Name);
extern TMouse* Mouse;

// The class library's plain message: the application's title, one OK button.
void ShowMessage(const String& Text);
