#pragma once
// One namespace item given by its absolute item id list.
#include "platform/rtl/Classes.h"
#include "uiShellTypes.h"

class TuiShellFolder : public TObject {
 public:
  // AbsoluteList stays the creator's and must outlive this object.
  explicit TuiShellFolder(PCItemIDList AbsoluteList);
  ~TuiShellFolder() override;
  TuiShellFolder(const TuiShellFolder&) = delete;
  TuiShellFolder& operator=(const TuiShellFolder&) = delete;

  PCItemIDList GetAbsoluteList() const { return FAbsoluteList; }
  // Nil when the parent could not be bound.
  IShellFolder* GetParentFolder() const { return FParentFolder.Get(); }
  PCItemIDList GetRelativeList() const { return FRelativeList; }

 private:
  PCItemIDList FAbsoluteList;
  TuiComPtr<IShellFolder> FParentFolder;
  PItemIDList FRelativeList = nullptr;
};
