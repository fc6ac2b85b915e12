/*
 * Splits an absolute item id list into its bound parent folder and an owned copy of the last id,
 * relative to that parent.
 */
#include "uiShellFolder.h"

#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"

TuiShellFolder::TuiShellFolder(PCItemIDList AbsoluteList) : FAbsoluteList(AbsoluteList) {
  TuiComPtr<IShellFolder> desktop;
  GetDesktopShellFolder(desktop);
  if (CountItemIds(AbsoluteList) > 1) {
    TItemIdListHolder parent(GetItemIdListParent(AbsoluteList));
    // A failed bind is not raised: the parent stays null, yet the relative list is still made.
    if (FAILED(desktop->BindToObject(parent.Get(), nullptr, IID_IShellFolder, FParentFolder.PutVoid())))
      FParentFolder.Reset();
    FRelativeList = DuplicateItemIdList(GetLastItemId(AbsoluteList));
  } else {
    FParentFolder = desktop;
    FRelativeList = DuplicateItemIdList(AbsoluteList);
  }
}

TuiShellFolder::~TuiShellFolder() { FreeItemIdList(FRelativeList); }
