#pragma once
// The item categories of a manager (names with per-category visibility, and
// items that follow their category through every edit of the list) and the
// image options the item controls and painters draw with.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gxBarComponents.h"
#include "ImageList.h"
#include "platform/rtl/StringList.h"
#include "uiObjectLinks.h"

class TgxBarManager;

class TgxBarCategoryData : public TObject {
 public:
  TgxBarItemVisible ItemsVisible = ivAlways;
  std::optional<TgxBarItemVisible> PendingItemsVisible;
  bool Visible = true;
};

class TgxBarManagerCategories : public TStringList {
 public:
  explicit TgxBarManagerCategories(TgxBarManager* ABarManager);
  ~TgxBarManagerCategories() override;

  void Clear() override;
  void Delete(Integer Index) override;
  void Insert(Integer Index, const String& S) override;
  void Exchange(Integer Index1, Integer Index2) override;
  void Move(Integer CurIndex, Integer NewIndex) override;
  void CustomSort(const TStringListSortCompare& Compare) override;

  // nullptr when the category has none (the defaults hold).
  TgxBarCategoryData* GetData(Integer Index) const;
  TgxBarCategoryData* NeedData(Integer Index);

  // The form-file properties "ItemsVisibles" and "Visibles": one value per
  // category; extra stored values are ignored.
  std::vector<Integer> WriteItemsVisibles() const;
  void ReadItemsVisibles(const std::vector<Integer>& Values);
  std::vector<bool> WriteVisibles() const;
  void ReadVisibles(const std::vector<bool>& Values);

 protected:
  void Changed() override;

 private:
  // Calls Action for every manager item whose category is in [From, To].
  template <typename F>
  void ForItemsOf(Integer From, Integer To, F Action);
  void QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare);

  IgxBarComponentsHost* Host() const { return ComponentsHostOf(FBarManager); }
  // An item's category index moves by By.
  void Shift(TgxBarItem* Item, Integer By);
  TgxBarManager* FBarManager;
  bool FMoving = false;
};

// The image lists of the options, in the order of their change kinds.
enum TgxBarImageListKind { ilkImages, ilkDisabledImages, ilkHotImages, ilkLargeImages, ilkDisabledLargeImages };

class TgxBarImageOptions : public TPersistent {
 public:
  TgxBarImageOptions();
  ~TgxBarImageOptions() override;

  // Everything but CacheGlyphs.
  void Assign(TPersistent* Source) override;

  bool CacheGlyphs = true;
  bool SmoothGlyphs = false;
  bool StretchGlyphs = true;

  TCustomImageList* GetImageList(TgxBarImageListKind Kind) const { return FLists[Kind]; }
  // Moves the free notification and the change link to the new list and
  // fires the link; the same list again does nothing.
  void SetImageList(TgxBarImageListKind Kind, TCustomImageList* Value);
  TCustomImageList* GetImages() const { return FLists[ilkImages]; }
  void SetImages(TCustomImageList* Value) { SetImageList(ilkImages, Value); }
  TCustomImageList* GetLargeImages() const { return FLists[ilkLargeImages]; }
  void SetLargeImages(TCustomImageList* Value) { SetImageList(ilkLargeImages, Value); }
  TColor GetImageListBkColor() const { return FImageListBkColor; }
  void SetImageListBkColor(TColor Value);
  bool GetLargeIcons() const { return FLargeIcons; }
  void SetLargeIcons(bool Value);
  bool GetMakeDisabledImagesFaded() const { return FMakeDisabledImagesFaded; }
  void SetMakeDisabledImagesFaded(bool Value);
  bool GetUseLargeImagesForLargeIcons() const { return FUseLargeImagesForLargeIcons; }
  void SetUseLargeImagesForLargeIcons(bool Value);
  bool GetUseLeftBottomPixelAsTransparent() const { return FUseLeftBottomPixelAsTransparent; }
  void SetUseLeftBottomPixelAsTransparent(bool Value);
  bool AnyImageListLoading() const;

  // 16; with LargeIcons 32, or the large list's width when it is used.
  Integer ComputeGlyphSize() const;

  std::function<void()> OnChanged;
  std::function<void()> OnGlyphSizeChanged;
  std::function<void(TgxBarImageListKind Kind)> OnImageListChanged;

 private:
  void ListFreed(TComponent* List);

  TCustomImageList* FLists[5] = {};
  std::unique_ptr<TChangeLink> FLinks[5];
  std::unique_ptr<TuiFreeNotificator> FNotificator;
  TColor FImageListBkColor = clFuchsia;
  bool FLargeIcons = false;
  bool FMakeDisabledImagesFaded = false;
  bool FUseLargeImagesForLargeIcons = false;
  bool FUseLeftBottomPixelAsTransparent = true;
};
