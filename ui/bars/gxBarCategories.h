#pragma once
// The item categories of a manager: names with per-category visibility, and
// items that follow their category through every edit of the list.
#include <optional>
#include <vector>

#include "platform/rtl/StringList.h"
#include "ui/bars/gxBarComponents.h"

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

  TgxBarManager* FBarManager;
  bool FMoving = false;
};
