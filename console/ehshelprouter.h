#pragma once
// Routes the application's help commands to HTML Help or WinHelp.
#include <windows.h>

#include <functional>

#include "Application.h"
#include "platform/rtl/Classes.h"

// WinHelp's tab command, which the system headers leave out.
constexpr Word HELP_TAB_CMD = 0x000F;

enum THelpType { htWinhelp, htHTMLhelp, htMixedMode };
enum TShowType { stDefault, stMain, stPopup };


class THelpRouter : public TComponent {
 public:
  explicit THelpRouter(TComponent* AOwner);
  ~THelpRouter() override;

  THelpType GetHelpType() const { return FHelpType; }
  void SetHelpType(THelpType Value) { FHelpType = Value; }
  TShowType GetShowType() const { return FShowType; }
  void SetShowType(TShowType Value) { FShowType = Value; }
  String GetHelpfile() const { return FHelpfile; }
  void SetHelpfile(const String& Value) { FHelpfile = Value; }
  String GetCHMPopupTopics() const { return FCHMPopupTopics; }
  void SetCHMPopupTopics(const String& Value) { FCHMPopupTopics = Value; }
  bool GetValidateID() const { return FValidateID; }
  void SetValidateID(bool Value) { FValidateID = Value; }
  THelpEvent OnHelp;

  // The application's help event while the router lives.
  bool HelpHandler(Word Command, intptr_t Data, bool& CallHelp);
  // The help file a request goes to now (before its extension is changed).
  String CurrentHelpFile() const;
  TPoint PopupPosition() const { return FPopupPos; }

 private:
  bool Route(Word Command, intptr_t Data, bool& CallHelp);
  bool RouteWinHelp(Word Command, intptr_t Data, const String& File);
  bool RouteHtmlHelp(Word Command, intptr_t Data, const String& File, bool& CallHelp);
  bool ShowHelpPages(Word Command, intptr_t Data, const String& File);
  HWND OwnerWindow() const;

  THelpType FHelpType = htWinhelp;
  TShowType FShowType = stDefault;
  String FHelpfile;
  String FCHMPopupTopics = "CSHelp.txt";
  bool FValidateID = false;
  THelpEvent FPreviousHelp;
  TPoint FPopupPos{0, 0};
};

// The pages the compiled help file is built from, in this folder beside it:
// "index.html" (the contents) and "<context>.html" for each help context.
// They stand in where the compiled file can't be shown.
inline constexpr const char* HelpPagesFolder = "Help";
String HelpPagePath(const String& HelpFile, Integer Context);

// The front of the help system: a viewer that turns keyword, topic and
// context requests into the application's help commands, the selector that
// always picks it, and a WinHelp tester that shows nothing. The start-up
// registers it; the shut-down removes it.
inline constexpr const char* HelpFrontViewerName = "ZuvHelp";
void RegisterHelpFront();
void UnregisterHelpFront();
