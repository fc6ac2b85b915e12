#pragma once
// The shell list as a library control: a container around the native shell
// list that mirrors its scroll bars, turns its hooks into events and paints
// the report view's column header with the look-and-feel painter.
#include <memory>

#include "Canvas.h"
#include "WindowHook.h"
#include "uiCanvas.h"
#include "uiContainer.h"
#include "uiShellContainer.h"
#include "uiShellControls.h"
#include "uiShellInnerControl.h"

class TuiCustomShellListView;
class TuiLookAndFeel;

// Asks the list (or its header, which passes it on) for one header section:
// wParam the section in display order, lParam a THeaderItemInfo to fill.
inline constexpr UINT UI_SHELL_HEADER_ITEM_INFO = 0x807D;

enum THeaderSectionState : Byte { hssNormal = 1, hssHot = 2, hssPressed = 3, hssDisabled = 4 };

struct THeaderItemInfo {
  Integer ImageIndex = -1;
  TRect Rect;
  TAlignment Alignment = taLeftJustify;
  // Always 0: no sort indicator.
  Byte SortOrder = 0;
  Byte State = hssNormal;
  String Text;
};

// Paints section Index of a header; the section one past the columns is the
// empty area right of the last one.
void DrawHeaderSection(HWND Header, Integer Index, TuiCanvas* Canvas, HIMAGELIST Images, TuiLookAndFeel* LookAndFeel);

class TuiInnerShellListView : public TuiShellInnerControl<TuiCustomInnerShellListView> {
 public:
  explicit TuiInnerShellListView(TComponent* AOwner);
  ~TuiInnerShellListView() override;

  TuiContainer* GetControlContainer() override;

  TuiCustomShellListView* GetContainer() const { return FContainer; }
  void SetContainer(TuiCustomShellListView* Value) { FContainer = Value; }

  // Without a window the folder waits for one.
  void SelectFolder(PCItemIDList List);
  // A copy of the shown folder's list (caller frees).
  PItemIDList GetCurrentFolder();
  HWND GetHeaderWindow() const { return FHeaderHook.GetWindow(); }
  Integer GetPressedSection() const { return FPressedSection; }
  TuiCanvas* GetHeaderCanvas() const { return FCanvas.get(); }

  void WndProc(TMessage& Message) override;
  bool IsHostLoading() override;
  bool DoCompareItems(TuiShellFolder* A, TuiShellFolder* B, Integer& Result) override;
  void NavigateTo(PCItemIDList List) override;

  // Virtual operations in slot order.
  virtual void PaintHeader();
  virtual void InvalidateHeader();
  virtual void HandleItemChange(TObject* Sender, TListItem* Item, TItemChange Change);

  TLVChangeEvent OnItemChangeHook;

 protected:
  TuiContainer* ForwardTarget() const override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  TuiCustomShellListView* Container() const;
  void HeaderWndProc(TMessage& Message);
  void FillHeaderItemInfo(Integer Index, THeaderItemInfo& Info);

  TuiCustomShellListView* FContainer = nullptr;
  PItemIDList FPendingList = nullptr;
  std::unique_ptr<TCanvas> FHeaderCanvas;
  std::unique_ptr<TuiCanvas> FCanvas;
  TWindowProcHook FHeaderHook;
  Integer FPressedSection = -1;
};

using TuiShellNavigationEvent = std::function<void(TObject* Sender, PCItemIDList APIDL)>;
using TuiShellCompareEvent =
    std::function<void(TObject* Sender, TuiShellFolder* AFolder1, TuiShellFolder* AFolder2, Integer& ACompare)>;
using TuiShellExecuteEvent = std::function<void(TObject* Sender, PCItemIDList APIDL, bool& Handled)>;

class TuiCustomShellListView : public TuiShellContainer {
 public:
  explicit TuiCustomShellListView(TComponent* AOwner);
  ~TuiCustomShellListView() override;

  TuiInnerShellListView* GetInnerListView() const { return FInnerListView; }
  TuiShellListViewOptions* GetOptions() const { return FInnerListView->GetOptions(); }
  TuiShellListRoot* GetRoot() const { return FInnerListView->GetRoot(); }
  TViewStyle GetViewStyle() const { return FInnerListView->GetViewStyle(); }
  void SetViewStyle(TViewStyle Value);

  TuiShellAddFolderEvent OnAddFolder;
  TuiShellNavigationEvent OnBeforeNavigation;
  TLVChangeEvent OnItemChange;
  TNotifyEvent OnRootChanged;
  TuiShellCompareEvent OnCompare;
  TuiShellExecuteEvent OnExecute;
  TLVSelectItemEvent OnSelection;
  TuiShellChangeEvent OnShellChange;

  void Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) override;
  void LookAndFeelChanged(TuiLookAndFeel* Sender, Byte ChangedValues) override;

  // Virtual operations in slot order.
  virtual void ContentChanged();

 protected:
  void Loaded() override;

 private:
  TuiInnerShellListView* FInnerListView = nullptr;
};

class TuiShellListView : public TuiCustomShellListView {
 public:
  using TuiCustomShellListView::TuiCustomShellListView;
};
