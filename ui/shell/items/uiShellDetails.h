#pragma once
// The detail columns of a folder and the detail texts of its items.
#include <vector>

#include "uiPainters.h"
#include "uiShellTypes.h"

class TuiShellItemInfo;

struct TuiDetailItem {
  WideString Text;
  Integer Width = 0;  // pixels
  TAlignment Alignment = taLeftJustify;
  Integer ID = 0;     // the shell's column index
};

class TuiShellDetails : public TObject {
 public:
  TuiDetailItem& AddColumn(const WideString& Text, Integer Width, TAlignment Alignment, Integer ID);
  void Clear() { FItems.clear(); }
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  const TuiDetailItem& Items(Integer Index) const { return FItems.at(static_cast<size_t>(Index)); }
  // The columns of Folder; IsFileSystemFolder adds the fixed file columns
  // when the shell names none.
  void Prepare(Integer CharWidth, IShellFolder* Folder, bool IsFileSystemFolder);

 private:
  std::vector<TuiDetailItem> FItems;
};

// An IShellDetails for the folder (List nil) or for its item List.
HRESULT QueryShellDetailsInterface(IShellFolder* Folder, PCItemIDList List, TuiComPtr<IShellDetails>& Details);
// The item's texts for every column but the name column.
void FetchItemDetailValues(TuiShellItemInfo* Item, HWND Window, IShellFolder* Folder, TuiShellDetails* Details);

// The size column's text: kilobytes rounded up, through the size mask.
WideString FormatShellFileSize(uint64_t Bytes);
