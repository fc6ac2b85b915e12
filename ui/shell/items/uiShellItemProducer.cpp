/*
 * Turns a shell folder into sorted item records and keeps them in step with it. SetFolder stores
 * the folder, prepares the columns, enumerates the children and hands unfinished records to the
 * gatherer. ClearItems takes this down again, while RefreshProducerItems merges a new enumeration
 * into the existing list. The items lock guards FItems, which owns its records through plain
 * pointers. The owner window learns of changes through sent messages that carry a count or an
 * index.
 */
#include "uiShellItemProducer.h"

#include <algorithm>
#include <vector>

#include "uiWindowUtils.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"
#include "uiShellItemsInfoGatherer.h"

namespace {

// Pairs the two calls, so that an early return or an exception still ends the hourglass.
class THourglassScope {
 public:
  THourglassScope() { BeginHourglass(); }
  ~THourglassScope() { EndHourglass(); }
};

// Holds the gatherer's fetching stopped for the length of a scope. The gatherer must not be null.
class TResumeFetchGuard {
 public:
  explicit TResumeFetchGuard(TuiShellItemsInfoGatherer* Gatherer) : FGatherer(Gatherer) { FGatherer->StopFetch(); }
  ~TResumeFetchGuard() { FGatherer->ResumeFetch(); }

 private:
  TuiShellItemsInfoGatherer* FGatherer;
};

class TReadItemsGuard {
 public:
  explicit TReadItemsGuard(TuiCustomItemProducer* Producer) : FProducer(Producer) { FProducer->LockItemsForRead(); }
  ~TReadItemsGuard() { FProducer->UnlockItemsForRead(); }

 private:
  TuiCustomItemProducer* FProducer;
};

// Writer's counterpart of TReadItemsGuard; both let go of the lock on every way out of the scope.
class TWriteItemsGuard {
 public:
  explicit TWriteItemsGuard(TuiCustomItemProducer* Producer) : FProducer(Producer) { FProducer->BeginItemsWrite(); }
  ~TWriteItemsGuard() { FProducer->EndItemsWrite(); }

 private:
  TuiCustomItemProducer* FProducer;
};

// The low 16 bits of CompareIDs as a signed number.
int CompareRelativeLists(IShellFolder* Folder, PCItemIDList A, PCItemIDList B) {
  // The cast brings back the sign: a low word of 0xFFFF becomes -1, where a plain widening would
  // give 65535 and reverse the order.
  return static_cast<int16_t>(LOWORD(Folder->CompareIDs(0, A, B)));
}

// One id from the enumerator: nullptr at the end or on failure. A first
// E_INVALIDARG is asked again.
PItemIDList NextItemId(IEnumIDList* Enumerator) {
  PITEMID_CHILD id = nullptr;
  ULONG fetched = 0;
  HRESULT result = Enumerator->Next(1, &id, &fetched);
  if (result == E_INVALIDARG) result = Enumerator->Next(1, &id, &fetched);
  // When one id is asked for, S_FALSE means that none was left. An id that is returned belongs to
  // the caller.
  if (FAILED(result) || result == S_FALSE || fetched == 0 || !id) {
    FreeItemIdList(id);
    return nullptr;
  }
  return id;
}

}  // namespace

TuiCustomItemProducer::TuiCustomItemProducer(TWinControl* AOwner)
    : FDetails(std::make_unique<TuiShellDetails>()), FOwner(AOwner) {
  EnsureShellUnitStarted();
}

// Descendants call ClearItems in their own destructors: cancelling requests
// needs their gatherer, which this destructor can no longer reach.
TuiCustomItemProducer::~TuiCustomItemProducer() {
  FreeItems();
  FreeItemIdList(FFolderItemIdList);
}

// Takes no lock itself; ClearItems calls it with the write lock held. The list does not delete
// what it points to, so the records go first.
void TuiCustomItemProducer::FreeItems() {
  for (Integer i = 0; i < FItems.GetCount(); ++i) delete GetItem(i);
  FItems.Clear();
}

// The window given to the shell as owner for any dialog it shows while enumerating. A parent
// without an allocated handle is passed over.
HWND TuiCustomItemProducer::GetOwnerParentWindow() const {
  if (!FOwner) return nullptr;
  if (TWinControl* parent = FOwner->GetParent(); parent && parent->HandleAllocated()) return parent->GetHandle();
  return FOwner->GetParentWindow();
}

void TuiCustomItemProducer::SendToOwner(UINT Message, WPARAM WParam, LPARAM LParam) {
  // SendMessageW returns only after the window has handled the message, so the list stands as
  // reported while the handler runs. Without a window handle the notice is dropped.
  if (FOwner && FOwner->HandleAllocated()) SendMessageW(FOwner->GetHandle(), Message, WParam, LParam);
}

void TuiCustomItemProducer::SortItems() {
  FItems.Sort([](void* A, void* B) {
    return CompareProducerItems(static_cast<TuiShellItemInfo*>(A), static_cast<TuiShellItemInfo*>(B));
  });
}

void TuiCustomItemProducer::SortItemsLocked() {
  TWriteItemsGuard lock(this);
  SortItems();
}

// Records already in FItems stay and new ones are added to them, so call ClearItems before
// changing folders. ItemIdList must not be the producer's own list, which is freed before the copy
// is made.
void TuiCustomItemProducer::SetFolder(IShellFolder* ShellFolder, PCItemIDList ItemIdList, Integer N) {
  FreeItemIdList(FFolderItemIdList);
  FFolderItemIdList = nullptr;
  // Share adds its reference before the old one is released, so the current folder may be passed
  // again.
  FShellFolder = TuiComPtr<IShellFolder>::Share(ShellFolder);
  FFolderItemIdList = DuplicateItemIdList(ItemIdList);
  PrepareDetails(ShellFolder, N);
  // Must follow the assignments above, since the records are built from FShellFolder and
  // FFolderItemIdList.
  EnumerateItems(N);
  if (CanRequestInfo()) RequestAllItemInfo();
}

void TuiCustomItemProducer::PrepareDetails(IShellFolder* ShellFolder, Integer CharWidth) {
  bool fileSystem = false;
  if (FFolderItemIdList) {
    TuiShellFolder folder(FFolderItemIdList);
    if (IShellFolder* parent = folder.GetParentFolder()) {
      SFGAOF attributes = SFGAO_FILESYSTEM;
      PCUITEMID_CHILD ids[1] = {folder.GetRelativeList()};
      // An empty list stands for the desktop, which gets no fixed file columns.
      if (GetItemIdListSize(FFolderItemIdList) == 0) {
        fileSystem = false;
      } else if (SUCCEEDED(parent->GetAttributesOf(1, ids, &attributes))) {
        fileSystem = (attributes & SFGAO_FILESYSTEM) != 0;
      }
    }
  }
  FDetails->Prepare(CharWidth, ShellFolder, fileSystem);
}

void TuiCustomItemProducer::EnumerateItems(Integer N) {
  THourglassScope hourglass;
  TuiComPtr<IEnumIDList> enumerator;
  if (FShellFolder && SUCCEEDED(FShellFolder->EnumObjects(GetOwnerParentWindow(), GetEnumFlags(), enumerator.Put())) &&
      enumerator) {
    TWriteItemsGuard lock(this);
    while (PItemIDList id = NextItemId(enumerator.Get())) {
      TItemIdListHolder fetched(id);
      auto item = std::make_unique<TuiShellItemInfo>(this, id, FFolderItemIdList, FShellFolder.Get());
      // A nameless or refused item is deleted here by its unique_ptr and does not use up N.
      if (item->Name.empty() || !AllowsItem(item->FolderObject.get())) continue;
      // With N at 7 and 20 accepted items, the first 7 in enumeration order are fetched here and
      // 13 are left for later requests.
      if (N > 0) {
        item->FetchInfo(FShellFolder.Get(), FFolderItemIdList);
        --N;
      }
      InitializeItem(item.get());
      FItems.Add(item.release());
    }
    // Nests in the write lock already held, so no reader sees the list unsorted.
    SortItemsLocked();
  }
  // Sent after the write lock is released, and also when the enumeration could not start, so the
  // owner gets an answer either way.
  NotifyItemsReady(GetItemCount());
}

void TuiCustomItemProducer::NotifyItemsReady(Integer Count) {
  SendToOwner(UI_SHELL_ITEMS_READY, static_cast<WPARAM>(Count), 0);
}

void TuiCustomItemProducer::NotifyItemRemoved(Integer Index) {
  SendToOwner(UI_SHELL_ITEM_REMOVED, static_cast<WPARAM>(Index), 0);
}

void TuiCustomItemProducer::NotifyItemAdded(Integer Index) {
  SendToOwner(UI_SHELL_ITEM_ADDED, static_cast<WPARAM>(Index), 0);
}

void TuiCustomItemProducer::ClearItems() {
  // Comes first, so that no queued request still refers to records about to be deleted.
  CancelRequests();
  {
    TWriteItemsGuard lock(this);
    FreeItems();
  }
  FShellFolder.Reset();
  FreeItemIdList(FFolderItemIdList);
  FFolderItemIdList = nullptr;
}

// Compares one by one through the folder, as equal items need not have identical bytes. The lock
// ends with the call, so the index holds only until the list changes.
Integer TuiCustomItemProducer::IndexOfItemIdList(PCItemIDList List) {
  TReadItemsGuard lock(this);
  if (!FShellFolder) return -1;
  for (Integer i = 0; i < GetItemCount(); ++i)
    if (CompareRelativeLists(FShellFolder.Get(), GetItem(i)->RelativeList, List) == 0) return i;
  return -1;
}

void TuiCustomItemProducer::RequestItemInfo(Integer Index, bool Priority) {
  if (TuiShellItemsInfoGatherer* gatherer = GetGatherer()) gatherer->AddRequest(this, Index, Priority);
}

void TuiCustomItemProducer::RequestAllItemInfo() {
  TuiShellItemsInfoGatherer* gatherer = GetGatherer();
  if (!gatherer) return;
  // Declared before the read guard and so destroyed after it: fetching resumes only once the lock
  // is released.
  TResumeFetchGuard stopped(gatherer);
  TReadItemsGuard lock(this);
  for (Integer i = 0; i < GetItemCount(); ++i)
    if (!GetItem(i)->Updated) RequestItemInfo(i, false);
}

void TuiCustomItemProducer::CancelRequests() {
  if (TuiShellItemsInfoGatherer* gatherer = GetGatherer()) gatherer->ClearRequests(this);
}

void TuiCustomItemProducer::GetInfoTip(HWND Window, Integer Index, Integer MaxLen, char* Buffer) {
  if (!Buffer || MaxLen <= 0) return;
  // From here on, each early return leaves an empty string in Buffer.
  Buffer[0] = '\0';
  if (!WantsInfoTips()) return;
  TReadItemsGuard lock(this);
  if (!FShellFolder || Index < 0 || Index >= GetItemCount()) return;
  TItemIdListHolder copy(DuplicateItemIdList(GetItem(Index)->RelativeList));
  PCUITEMID_CHILD ids[1] = {copy.Get()};
  TuiComPtr<IQueryInfo> queryInfo;
  if (FAILED(FShellFolder->GetUIObjectOf(Window, 1, ids, IID_IQueryInfo, nullptr, queryInfo.PutVoid())) || !queryInfo)
    return;
  LPWSTR tip = nullptr;
  if (FAILED(queryInfo->GetInfoTip(0, &tip)) || !tip) return;
  String text;
  {
    // Characters the code page cannot show are dropped, not replaced.
    const int n = WideCharToMultiByte(CP_ACP, 0, tip, -1, nullptr, 0, "\x7F", nullptr);
    // The count includes the terminator because the source length was given as -1. A failed
    // conversion leaves one zero byte, which the resize below cuts to nothing.
    String converted(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, tip, -1, converted.data(), n, "\x7F", nullptr);
    converted.resize(strnlen(converted.c_str(), converted.size()));
    // 0x7F marks what could not be converted; a real 0x7F in the tip is dropped with it.
    for (char c : converted)
      if (c != '\x7F') text += c;
  }
  GetShellMalloc()->Free(tip);
  // A MaxLen of 10 leaves room for 9 bytes and the terminator.
  const size_t length = std::min(text.size(), static_cast<size_t>(MaxLen - 1));
  text.copy(Buffer, length);
  Buffer[length] = '\0';
}

// Both items must belong to one producer, since only A's is asked.
int CompareProducerItems(TuiShellItemInfo* A, TuiShellItemInfo* B) {
  TuiCustomItemProducer* producer = A->Producer;
  Integer result = 0;
  if (producer && producer->CompareItemsByOwner(A->FolderObject.get(), B->FolderObject.get(), result)) return result;
  // A folder against a file gives 0 - 1 = -1, which puts the folder first. Without a shell folder,
  // two items of the same kind count as equal.
  const int weight = (B->IsFolder ? 1 : 0) - (A->IsFolder ? 1 : 0);
  if (weight != 0 || !producer || !producer->GetShellFolder()) return weight;
  return CompareRelativeLists(producer->GetShellFolder(), A->RelativeList, B->RelativeList);
}

bool RefreshProducerItems(TuiCustomItemProducer* Producer) {
  if (!Producer || !Producer->FShellFolder) return false;
  IShellFolder* folder = Producer->FShellFolder.Get();
  TuiComPtr<IEnumIDList> enumerator;
  if (FAILED(folder->EnumObjects(Producer->GetOwnerParentWindow(), Producer->GetEnumFlags(), enumerator.Put())) ||
      !enumerator)
    return false;
  THourglassScope hourglass;

  // The new records are built and sorted before the write lock is taken, so readers are kept out
  // only during the merge.
  std::vector<std::unique_ptr<TuiShellItemInfo>> fresh;
  while (PItemIDList id = NextItemId(enumerator.Get())) {
    TItemIdListHolder fetched(id);
    auto item = std::make_unique<TuiShellItemInfo>(Producer, id, Producer->FFolderItemIdList, folder);
    if (!item->Name.empty()) fresh.push_back(std::move(item));
  }
  // Sets the order in which new items are appended. The list as a whole is not sorted again, and
  // the owner's own comparison is not asked.
  std::stable_sort(fresh.begin(), fresh.end(), [folder](const auto& A, const auto& B) {
    const int weight = (B->IsFolder ? 1 : 0) - (A->IsFolder ? 1 : 0);
    if (weight != 0) return weight < 0;
    return CompareRelativeLists(folder, A->RelativeList, B->RelativeList) < 0;
  });

  TWriteItemsGuard lock(Producer);
  TList& items = Producer->FItems;
  Integer i = 0;
  // Old A, B, C against new A, C, D: A is replaced at 0, B is removed at 1, C moves up to 1 and is
  // replaced there, and D is appended at 2. The index therefore stays put after a removal.
  while (i < items.GetCount()) {
    TuiShellItemInfo* old = Producer->GetItem(i);
    auto partner = std::find_if(fresh.begin(), fresh.end(), [&](const auto& Candidate) {
      return CompareRelativeLists(folder, old->RelativeList, Candidate->RelativeList) == 0;
    });
    if (partner != fresh.end()) {
      items.Put(i, partner->release());
      // Taking the match out leaves only the new items in fresh when the loop ends.
      fresh.erase(partner);
      delete old;
      ++i;
    } else {
      // Sent before the removal, so the index still names the vanished record while the owner
      // handles the message.
      Producer->NotifyItemRemoved(i);
      items.Delete(i);
      delete old;
    }
  }
  for (auto& item : fresh) {
    if (!Producer->AllowsItem(item->FolderObject.get())) continue;
    TuiShellItemInfo* added = item.release();
    const Integer index = items.Add(added);
    // Fetched before the notice, so the owner finds icons and attributes filled in when it looks
    // up the index.
    added->FetchInfo(folder, Producer->FFolderItemIdList);
    Producer->NotifyItemAdded(index);
  }
  return true;
}
