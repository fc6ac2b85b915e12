#pragma once
// The system list view: columns, and items with a caption, sub-items (the
// report view's further columns), an image and a data pointer. The items
// live in the control; the window asks for their texts and images as it
// draws, so the control keeps them while it has no window.
#include <functional>
#include <memory>
#include <vector>

#include "Alignment.h"
#include "Controls.h"
#include "platform/rtl/StringList.h"

class TCustomImageList;
class TChangeLink;
class TListView;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListColumn {
 public:
  explicit TListColumn(TListView* Owner) : FOwner(Owner) {}
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  Integer GetWidth() const;
  void SetWidth(Integer Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // -1 for none.
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Integer GetIndex() const;

 private:
  friend class TListView;
  TListView* FOwner;
  String FCaption;
  Integer FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  Integer FImageIndex = -1;
};

class TListColumns {
 public:
  explicit TListColumns(TListView* Owner) : FOwner(Owner) {}
  TListColumn* Add();
  Integer GetCount() const { return Integer(FColumns.size()); }
  TListColumn* GetItem(Integer Index) const { return FColumns.at(size_t(Index)).get(); }
  void Clear();
  // Header redrawing waits until the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TListColumn;
  friend class TListView;
  TListView* FOwner;
  std::vector<std::unique_ptr<TListColumn>> FColumns;
};

class TListItem : public TObject {
 public:
  explicit TListItem(TListView* Owner);
  ~TListItem() override;

  TListView* GetListView() const { return FOwner; }
  // For an owner-data list, the index of the item being fetched.
  Integer GetIndex() const;
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  // The texts of the second and later columns.
  TStrings* GetSubItems() const { return FSubItems.get(); }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool Value);
  // Scrolls the item into view.
  void MakeVisible();

 private:
  friend class TListView;
  void Changed();
  TListView* FOwner;
  String FCaption;
  std::unique_ptr<TStringList> FSubItems;
  Integer FImageIndex = -1;
  void* FData = nullptr;
  bool FSelected = false;
  bool FCut = false;
  Integer FOwnerDataIndex = -1;

 public:
  bool GetCut() const { return FCut; }
  void SetCut(bool Value) { FCut = Value; }
};

class TListItems {
 public:
  explicit TListItems(TListView* Owner) : FOwner(Owner) {}
  TListItem* Add();
  TListItem* Insert(Integer Index);
  void Delete(Integer Index);
  void Clear();
  // For an owner-data list, the count the window was given.
  Integer GetCount() const;
  // For an owner-data list: the number of items the window shows.
  void SetCount(Integer Value);
  TListItem* GetItem(Integer Index) const { return FItems.at(size_t(Index)).get(); }
  Integer IndexOf(const TListItem* Item) const;
  // Redrawing waits until the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TListView;
  friend class TListItem;
  TListView* FOwner;
  std::vector<std::unique_ptr<TListItem>> FItems;
};

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
enum TItemChange { ctText, ctImage, ctState };
using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
enum TItemFind { ifData, ifPartialString, ifExactString, ifNearest };

class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;

  TListColumns* GetColumns() const { return FColumns.get(); }
  TListItems* GetItems() const { return FItems.get(); }
  TViewStyle GetViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle Value);
  TCustomImageList* GetSmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* Value);
  bool GetRowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  // Owner data: the items live with the owner; the window knows only their
  // count and asks OwnerDataFetch for each one as it draws it.
  bool GetOwnerData() const { return FOwnerData; }
  void SetOwnerData(bool Value);
  bool GetShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool Value);
  bool GetColumnClick() const { return FColumnClick; }
  void SetColumnClick(bool Value);
  // Without it the user may edit item captions in place.
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetAutoArrange() const { return FAutoArrange; }
  void SetAutoArrange(bool Value);
  // The index of the focused item in the window, -1 for none.
  Integer GetItemFocused() const;
  void SetItemFocused(Integer Index);
  // Owner data: the window's selected indices in order.
  std::vector<Integer> GetSelectedIndices() const;
  // Owner data: selects Index alone (-1 clears) and focuses it.
  void SelectIndex(Integer Index);
  bool IsEditing() const;
  // Owner data: the window asks for these items again.
  void UpdateItems(Integer First, Integer Last);

  // The first selected item, or nullptr; setting selects only that one.
  TListItem* GetSelected() const;
  void SetSelected(TListItem* Item);
  Integer GetItemIndex() const;
  void SetItemIndex(Integer Value);
  Integer GetSelCount() const;
  void ClearSelection();
  // The item under a client point, or nullptr.
  TListItem* GetItemAt(Integer X, Integer Y);

  TLVSelectItemEvent OnSelectItem;
  TLVChangeEvent OnChange;

  void WndProc(TMessage& Message) override;

  // Owner data: fills Item (its GetIndex is the wanted index). False stops.
  virtual bool OwnerDataFetch(TListItem* Item);
  // Owner data: the index found from StartIndex, -1 for none.
  virtual Integer OwnerDataFind(TItemFind Find, const String& FindString, Integer StartIndex, bool Wrap);

 protected:
  virtual void CNNotify(TMessage& Message);
  // Whether a label edit may start; Item is nil for an owner-data list's
  // unfetched item.
  virtual bool CanEdit(Integer Index) { return true; }
  // After a label edit ended with a text (not cancelled).
  virtual void Edit(Integer Index, const WideString& Text) {}
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TListColumn;
  friend class TListColumns;
  friend class TListItem;
  friend class TListItems;
  void InsertColumnWindow(Integer Index);
  void InsertItemWindow(Integer Index);
  void RedrawItem(Integer Index);
  void SelectInWindow(Integer Index, bool Value);
  void ApplyImages();
  void ApplyExtendedStyle();
  // The owner-data item filled for Index; nil when the fetch fails.
  TListItem* FetchOwnerDataItem(Integer Index);

  std::unique_ptr<TListColumns> FColumns;
  std::unique_ptr<TListItems> FItems;
  TViewStyle FViewStyle = vsIcon;
  TCustomImageList* FSmallImages = nullptr;
  bool FRowSelect = false;
  bool FMultiSelect = false;
  bool FHideSelection = true;
  bool FOwnerData = false;
  bool FShowColumnHeaders = true;
  bool FColumnClick = true;
  bool FAutoArrange = false;
  bool FReadOnly = true;
  Integer FOwnerDataCount = 0;
  std::unique_ptr<TListItem> FOwnerDataItem;
  Integer FUpdateCount = 0;
  // Selection changes made here are not the user's.
  bool FSyncing = false;
};
