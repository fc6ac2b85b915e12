#pragma once
// Item id lists: ids that each start with a 16-bit byte count (counting
// itself), ended by a zero count. Lists made here come from the shell
// allocator; a routine answering a new list hands it to the caller, who frees
// it with FreeItemIdList. Every routine takes nil.
#include "platform/rtl/Lists.h"
#include "uiShellTypes.h"

void FreeItemIdList(PCItemIDList List);
PItemIDList DuplicateItemIdList(PCItemIDList List);
// Nil only when both are nil.
PItemIDList ConcatItemIdLists(PCItemIDList A, PCItemIDList B);
// All ids but the last; an empty list for a list of one id.
PItemIDList GetItemIdListParent(PCItemIDList List);
// The last id inside List (no copy); List itself when it is empty.
PCItemIDList GetLastItemId(PCItemIDList List);
PItemIDList GetFirstItemIdCopy(PCItemIDList List);
// The desktop.
PItemIDList EmptyItemIdList();
// The id after the first; nil at the end.
PCItemIDList GetNextItemId(PCItemIDList List);
// Bytes of all ids, without the terminator.
Integer GetItemIdListSize(PCItemIDList List);
// -1 when no terminator follows within 261 ids.
Integer CountItemIds(PCItemIDList List);
bool SameItemIdLists(PCItemIDList A, PCItemIDList B);
// The same item to the shell: file-system ids carry the item's times, so the
// list of a folder made before a change in it has other bytes.
bool SameShellItem(PCItemIDList A, PCItemIDList B);
bool IsItemIdListPrefix(PCItemIDList Prefix, PCItemIDList List);
// A shell-allocated array of the lists' pointers (the lists are not copied);
// the caller frees the array with the shell allocator.
PCItemIDList* ItemIdListArray(const TList& Lists);

// The file-system path of an item; empty when it has none.
void ItemIdListToPath(PCItemIDList List, WideString& Path);
// Single-byte results are read in the system code page.
void StrRetToText(STRRET& StrRet, PCItemIDList ItemId, WideString& Text);
void GetItemDisplayName(IShellFolder* Folder, PCItemIDList RelativeList, WideString& Name);

// Frees an item id list at the end of its scope.
class TItemIdListHolder {
 public:
  explicit TItemIdListHolder(PItemIDList List = nullptr) : FList(List) {}
  ~TItemIdListHolder() { FreeItemIdList(FList); }
  TItemIdListHolder(const TItemIdListHolder&) = delete;
  TItemIdListHolder& operator=(const TItemIdListHolder&) = delete;
  PItemIDList Get() const { return FList; }
  PItemIDList Release() { return std::exchange(FList, nullptr); }
  void Reset(PItemIDList List = nullptr) {
    FreeItemIdList(FList);
    FList = List;
  }
  PItemIDList* Put() {
    Reset();
    return &FList;
  }

 private:
  PItemIDList FList;
};
