#pragma once
// What a manager asks of its toolbars and dock sites, which live in a room
// above it. The manager's public constructor (with the toolbars) hands it
// the maker of this object; the manager owns what it makes.
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TCustomIniFile;
class TObject;
class TWinControl;
class TgxBar;
class TgxBarManager;
class TgxBars;

struct IgxBarManagerBars {
  virtual ~IgxBarManagerBars() = default;

  // The toolbars themselves, for the rooms that know them.
  virtual TgxBars* Toolbars() = 0;
  // Loaded: each toolbar takes the values read for it.
  virtual void ApplyLoadedValues() = 0;
  // The look changed: every toolbar is laid out and drawn again, frame
  // included; a dock site among the manager's drops its cached picture.
  virtual void LookChanged() = 0;
  virtual void DockSiteLookChanged(TWinControl* Site) = 0;
  // The toolbars whose links can show none now.
  virtual std::vector<TgxBar*> EmptyToolbars() = 0;
  // A category's items' visibility changed: toolbars it emptied hide (Hide),
  // toolbars it filled again show (Show).
  virtual void HideOrShowEmptyToolbars(const std::vector<TgxBar*>& EmptyBefore, bool Hide, bool Show) = 0;

  // ---- layout storage, under Base
  // The toolbars a layout stores (not those a merge made).
  virtual Integer StoredCount() = 0;
  virtual void WriteLayout(TCustomIniFile* Ini, const String& Base, bool Registry) = 0;
  // Each stored toolbar section of the Count stored reads into the toolbar
  // of its number, added when missing.
  virtual void ReadLayout(TCustomIniFile* Ini, const String& Base, bool Registry, Integer Count) = 0;
  // Each toolbar reads the usage data of the stored section of its caption.
  virtual void ReadUsage(TCustomIniFile* Ini, const String& Base, Integer Count) = 0;

  // The main menu's window, for the window's navigation root; nil without one.
  virtual TObject* MainMenuWindow() = 0;
};

using TgxBarManagerBarsMaker = std::unique_ptr<IgxBarManagerBars> (*)(TgxBarManager* Manager);
