#pragma once
// What a link collection, its links and items and their manager ask of the
// bar window that shows the collection. The bar windows live in a room
// above the links; each answers through this while it lives.
#include "platform/rtl/Types.h"

class TCustomgxBarControl;
class TWinControl;
class TgxBarItemControl;
class TgxBarItemLink;
class TgxBarItemLinks;
class TgxBarManager;
struct IgxBarLinkControl;

struct IgxBarLinksWindow {
  // The window itself, for the rooms that know it.
  virtual TCustomgxBarControl* AsBarControl() = 0;
  virtual TWinControl* AsWinControl() = 0;
  // 0 toolbar window, 1 quick customization, 2 menu.
  virtual Integer GetBarKind() = 0;
  virtual bool IsVertical() = 0;
  virtual TgxBarManager* ShowingManager() = 0;
  virtual bool IsWindowDestroying() = 0;
  virtual bool IsWindowActive() = 0;
  virtual TgxBarItemLink* SelectedLinkShown() = 0;
  virtual bool ShowsSelected(const IgxBarLinkControl* Control) = 0;
  virtual void SetSelectedItemControl(TgxBarItemControl* AControl) = 0;
  // The links of the bar this one was opened from; nil for a root bar.
  virtual TgxBarItemLinks* OpenedFromLinks() = 0;
  virtual void AssignItemLinks(TgxBarItemLinks* ALinks) = 0;

  // ---- its controls and layout
  virtual void HandleKillFocus() = 0;
  virtual void CreateControls() = 0;
  virtual void DestroyControls() = 0;
  virtual void RebuildBar() = 0;
  virtual void RequestRebuild() = 0;
  virtual void RebuildWindow(bool Recreate) = 0;
  virtual void RecreateWindowControls() = 0;

 protected:
  ~IgxBarLinksWindow() = default;
};

// Whether Window is a bar window that has not been destroyed yet (the bar
// windows say so as they come and go).
bool IsLinksWindowAlive(const IgxBarLinksWindow* Window);
void AddLiveLinksWindow(const IgxBarLinksWindow* Window);
void RemoveLiveLinksWindow(const IgxBarLinksWindow* Window);
