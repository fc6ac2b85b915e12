/*
 * Builds, copies, cuts, measures and compares shell item id lists held as raw byte blocks, and
 * turns shell name results into wide strings. A walk moves by each id's own byte count until it
 * meets a zero count, and the measured sizes leave that zero count out. New lists go through
 * AllocateList, which adds and writes the terminator, after which its caller fills in the id
 * bytes. Prefix tests compare bytes first and fall back to the desktop folder's own comparison.
 */
#include "uiShellItemIdLists.h"

#include <cstring>

#include "uiShellCommon.h"

namespace {

inline USHORT IdSize(PCItemIDList Id) { return Id->mkid.cb; }
// On the terminator this adds 0 and stays put, so a walk has to test IdSize before it advances.
inline PCItemIDList Advance(PCItemIDList Id) {
  return reinterpret_cast<PCItemIDList>(reinterpret_cast<const BYTE*>(Id) + IdSize(Id));
}

// IdBytes excludes the terminator, which gets two bytes of its own; AllocateList(0) is therefore a
// valid empty list. The id bytes are left unset for the caller.
PItemIDList AllocateList(size_t IdBytes) {
  auto* list = static_cast<PItemIDList>(GetShellMalloc()->Alloc(IdBytes + sizeof(USHORT)));
  if (!list) throw EOutOfMemory("Out of memory");
  std::memset(reinterpret_cast<BYTE*>(list) + IdBytes, 0, sizeof(USHORT));
  return list;
}

// Bytes may stop short of the end of List, which cuts the copy there, but it has to fall on an id
// boundary or the terminator would land inside an id.
PItemIDList CopyBytes(PCItemIDList List, size_t Bytes) {
  PItemIDList list = AllocateList(Bytes);
  if (Bytes) std::memcpy(list, List, Bytes);
  return list;
}

}  // namespace

void FreeItemIdList(PCItemIDList List) {
  if (List) GetShellMalloc()->Free(const_cast<PItemIDList>(List));
}

PItemIDList DuplicateItemIdList(PCItemIDList List) {
  if (!List) return nullptr;
  return CopyBytes(List, static_cast<size_t>(GetItemIdListSize(List)));
}

PItemIDList ConcatItemIdLists(PCItemIDList A, PCItemIDList B) {
  if (!A && !B) return nullptr;
  if (!A) return DuplicateItemIdList(B);
  if (!B) return DuplicateItemIdList(A);
  // Neither size includes a terminator, so B's first id directly follows A's last one. With 20 and
  // 30 bytes, 52 are allocated and the zero count sits at offset 50.
  const size_t sizeA = static_cast<size_t>(GetItemIdListSize(A));
  const size_t sizeB = static_cast<size_t>(GetItemIdListSize(B));
  PItemIDList list = AllocateList(sizeA + sizeB);
  std::memcpy(list, A, sizeA);
  std::memcpy(reinterpret_cast<BYTE*>(list) + sizeA, B, sizeB);
  return list;
}

PItemIDList GetItemIdListParent(PCItemIDList List) {
  if (!List) return nullptr;
  const auto last = reinterpret_cast<const BYTE*>(GetLastItemId(List));
  // The offset of the last id is the size of all ids before it: for ids of 20 and 30 bytes, 20
  // bytes are copied. An empty list gives offset 0 and so another empty list.
  return CopyBytes(List, static_cast<size_t>(last - reinterpret_cast<const BYTE*>(List)));
}

PCItemIDList GetLastItemId(PCItemIDList List) {
  if (!List) return nullptr;
  PCItemIDList last = List;
  for (PCItemIDList id = List; IdSize(id) != 0; id = Advance(id)) last = id;
  return last;
}

PItemIDList GetFirstItemIdCopy(PCItemIDList List) {
  if (!List || IdSize(List) == 0) return nullptr;
  return CopyBytes(List, IdSize(List));
}

PItemIDList EmptyItemIdList() { return AllocateList(0); }

PCItemIDList GetNextItemId(PCItemIDList List) {
  if (!List || IdSize(List) == 0) return nullptr;
  PCItemIDList next = Advance(List);
  return IdSize(next) == 0 ? nullptr : next;
}

Integer GetItemIdListSize(PCItemIDList List) {
  if (!List) return 0;
  Integer size = 0;
  for (PCItemIDList id = List; IdSize(id) != 0; id = Advance(id)) size += IdSize(id);
  return size;
}

Integer CountItemIds(PCItemIDList List) {
  if (!List) return 0;
  constexpr Integer maxIds = 261;
  Integer count = 0;
  for (PCItemIDList id = List; IdSize(id) != 0; id = Advance(id)) {
    // Tested before counting, so exactly 261 ids still answer 261; it takes a 262nd id to answer
    // -1.
    if (count == maxIds) return -1;
    ++count;
  }
  return count;
}

bool SameItemIdLists(PCItemIDList A, PCItemIDList B) {
  if (A == B) return true;
  // Both nil has already passed above, so nil and an empty list count as different here.
  if (!A || !B) return false;
  const Integer size = GetItemIdListSize(A);
  return size == GetItemIdListSize(B) && std::memcmp(A, B, static_cast<size_t>(size)) == 0;
}

bool SameShellItem(PCItemIDList A, PCItemIDList B) {
  if (SameItemIdLists(A, B)) return true;
  if (!A || !B) return false;
  // The prefix test alone would accept a longer B; equal counts make the prefix cover all of it.
  return CountItemIds(A) == CountItemIds(B) && IsItemIdListPrefix(A, B);
}

bool IsItemIdListPrefix(PCItemIDList Prefix, PCItemIDList List) {
  const Integer prefixSize = GetItemIdListSize(Prefix);
  // A nil or empty Prefix is the desktop, which lies above everything, so this holds even for a
  // nil List.
  if (prefixSize == 0) return true;
  if (!List) return false;
  if (GetItemIdListSize(List) >= prefixSize && std::memcmp(Prefix, List, static_cast<size_t>(prefixSize)) == 0)
    return true;
  // File-system ids carry the item's times: a folder that changed after Prefix was made has other
  // bytes and is still the same folder, so the shell decides.
  const Integer count = CountItemIds(Prefix);
  PCItemIDList end = List;
  for (Integer i = 0; i < count; ++i) {
    // List has fewer ids than Prefix, so it cannot lie below it.
    if (!end || IdSize(end) == 0) return false;
    end = Advance(end);
  }
  try {
    TuiComPtr<IShellFolder> desktop;
    GetDesktopShellFolder(desktop);
    const size_t headBytes = static_cast<size_t>(reinterpret_cast<const BYTE*>(end) - reinterpret_cast<const BYTE*>(List));
    // The copy ends after as many ids as Prefix has, so deeper ids in List do not affect the
    // comparison.
    TItemIdListHolder head(CopyBytes(List, headBytes));
    const HRESULT compared = desktop->CompareIDs(0, Prefix, head.Get());
    // CompareIDs puts the order into the code part of a successful result; 0 there means equal.
    return SUCCEEDED(compared) && HRESULT_CODE(compared) == 0;
  } catch (const Exception&) {
    return false;
  }
}

PCItemIDList* ItemIdListArray(const TList& Lists) {
  const size_t n = static_cast<size_t>(Lists.GetCount());
  // An empty TList still asks for one slot, so the request is never for zero bytes.
  auto* array = static_cast<PCItemIDList*>(GetShellMalloc()->Alloc((n ? n : 1) * sizeof(PCItemIDList)));
  if (!array) throw EOutOfMemory("Out of memory");
  for (size_t i = 0; i < n; ++i) array[i] = static_cast<PCItemIDList>(Lists.Get(static_cast<Integer>(i)));
  return array;
}

void ItemIdListToPath(PCItemIDList List, WideString& Path) {
  Path.clear();
  if (!List) return;
  const auto& e = GetShellEntryPoints();
  // The ANSI function is used only where the wide one is absent, not as a second try after it
  // fails.
  if (e.SHGetPathFromIDListW) {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (e.SHGetPathFromIDListW(List, buffer)) Path = ToWideString(buffer);
  } else if (e.SHGetPathFromIDListA) {
    char buffer[MAX_PATH + 1] = {};
    if (e.SHGetPathFromIDListA(List, buffer)) Path = SystemAnsiToWide(buffer);
  }
}

void StrRetToText(STRRET& StrRet, PCItemIDList ItemId, WideString& Text) {
  Text.clear();
  switch (StrRet.uType) {
    case STRRET_WSTR:
      if (StrRet.pOleStr) {
        Text = ToWideString(StrRet.pOleStr);
        // The string belongs to the receiver of the STRRET. Clearing the pointer keeps a second
        // call from freeing it again.
        GetShellMalloc()->Free(StrRet.pOleStr);
        StrRet.pOleStr = nullptr;
      }
      break;
    case STRRET_OFFSET:
      if (ItemId) {
        const char* text = reinterpret_cast<const char*>(ItemId) + StrRet.uOffset;
        // The text lies inside the first id: never read beyond it.
        const size_t limit = IdSize(ItemId) > StrRet.uOffset ? IdSize(ItemId) - StrRet.uOffset : 0;
        // With an id of 50 bytes and an offset of 30, at most 20 bytes are read; an offset of 60
        // gives a limit of 0 and an empty text.
        Text = SystemAnsiToWide(String(text, strnlen(text, limit)));
      }
      break;
    case STRRET_CSTR:
      Text = SystemAnsiToWide(String(StrRet.cStr, strnlen(StrRet.cStr, sizeof(StrRet.cStr))));
      break;
    default:
      break;
  }
}

void GetItemDisplayName(IShellFolder* Folder, PCItemIDList RelativeList, WideString& Name) {
  Name.clear();
  if (!Folder) return;
  STRRET strRet{};
  // The same RelativeList goes to both calls, because an offset result points into that id.
  if (SUCCEEDED(Folder->GetDisplayNameOf(RelativeList, SHGDN_INFOLDER, &strRet)))
    StrRetToText(strRet, RelativeList, Name);
}
