#pragma once
// The help system of the class library: help viewers registered by name, a
// selector that picks among viewers offering help strings, and the WinHelp
// tester. The application's keyword, topic and context calls go through it
// whenever a viewer is registered.
#include <memory>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class ICustomHelpViewer {
 public:
  virtual ~ICustomHelpViewer() = default;
  virtual String GetViewerName() = 0;
  // The number of help strings this viewer offers for a keyword (0: none).
  virtual Integer UnderstandsKeyword(const String& HelpString) = 0;
  virtual void GetHelpStrings(const String& HelpString, TStrings* List) = 0;
  virtual bool CanShowTableOfContents() = 0;
  virtual void ShowTableOfContents() = 0;
  // Shows one of the strings GetHelpStrings offered.
  virtual void ShowHelp(const String& HelpString) = 0;
  virtual bool UnderstandsTopic(const String& Topic) = 0;
  virtual void DisplayTopic(const String& Topic) = 0;
  virtual bool UnderstandsContext(Integer ContextID, const String& HelpFileName) = 0;
  virtual void DisplayHelpByContext(Integer ContextID, const String& HelpFileName) = 0;
  // The help system goes away; the viewer forgets it.
  virtual void ShutDown() {}
};

class IHelpSelector {
 public:
  virtual ~IHelpSelector() = default;
  // Index into Keywords of the help string to show; -1 for none.
  virtual Integer SelectKeyword(TStrings* Keywords) = 0;
  // Index into Contents (viewer names) of the table of contents to show.
  virtual Integer TableOfContents(TStrings* Contents) = 0;
};

// Says whether the system's WinHelp can answer a request; with none
// installed, no request goes to WinHelp directly.
class IWinHelpTester {
 public:
  virtual ~IWinHelpTester() = default;
  virtual bool CanShowALink(const String& ALink, const String& FileName) = 0;
  virtual bool CanShowTopic(const String& Topic, const String& FileName) = 0;
  virtual bool CanShowContext(Integer Context, const String& FileName) = 0;
  virtual void GetHelpStrings(const String& ALink, TStrings* List) = 0;
  virtual String GetHelpPath() = 0;
  virtual String GetDefaultHelpViewer() = 0;
};

class THelpManager {
 public:
  // Registers a viewer (not owned); the cookie unregisters it.
  Integer RegisterViewer(ICustomHelpViewer* Viewer);
  // False when the cookie is unknown.
  bool UnregisterViewer(Integer Cookie);
  Integer ViewerCount() const { return static_cast<Integer>(FViewers.size()); }
  // The selector (not owned); null lets the first viewer win.
  void SetHelpSelector(IHelpSelector* Selector) { FSelector = Selector; }
  IHelpSelector* GetHelpSelector() const { return FSelector; }

  // False when no viewer took the request.
  bool ShowHelp(const String& Keyword, const String& HelpFileName);
  bool ShowTopicHelp(const String& Topic, const String& HelpFileName);
  bool ShowContextHelp(Integer ContextID, const String& HelpFileName);
  bool ShowTableOfContents();

 private:
  struct Entry {
    Integer Cookie;
    ICustomHelpViewer* Viewer;
  };
  std::vector<Entry> FViewers;
  IHelpSelector* FSelector = nullptr;
  Integer FNextCookie = 1;
};

// The process's help system.
THelpManager& HelpSystem();

// The installed WinHelp tester (not owned); null: none.
extern IWinHelpTester* WinHelpTester;
