#pragma once
// Image lists over the system's image list: equal-sized images with optional
// masks, drawn normally or disabled, with change subscriptions.
#include <objbase.h>
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "Bitmap.h"
#include "platform/rtl/Classes.h"

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };
enum TColorDepth { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };

class TCustomImageList;

// A subscription to an image list's changes; unsubscribes itself when freed.
class TChangeLink : public TObject {
 public:
  TChangeLink() = default;
  ~TChangeLink() override;
  TCustomImageList* GetSender() const { return FSender; }
  void SetSender(TCustomImageList* Value) { FSender = Value; }
  virtual void Change();
  TNotifyEvent OnChange;

 private:
  TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* AOwner);
  TCustomImageList(Integer AWidth, Integer AHeight, TComponent* AOwner = nullptr);
  ~TCustomImageList() override;

  // Properties and a copy of the images of another list.
  void Assign(TPersistent* Source) override;

  // The system list, made on first use with the current size and flags.
  HIMAGELIST GetHandle();
  // Adopts a system list (not destroyed later while ShareImages is set).
  void SetHandle(HIMAGELIST Value);
  bool HandleAllocated() const { return FHandle != nullptr; }
  Integer GetCount() const;

  Integer GetWidth() const { return FWidth; }
  Integer GetHeight() const { return FHeight; }
  // Changing the size empties the list.
  void SetWidth(Integer Value) { SetSize(Value, FHeight); }
  void SetHeight(Integer Value) { SetSize(FWidth, Value); }
  void SetSize(Integer AWidth, Integer AHeight);
  Integer GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(Integer Value) { FAllocBy = Value > 0 ? Value : 1; }
  bool GetMasked() const { return FMasked; }
  void SetMasked(bool Value);
  TColorDepth GetColorDepth() const { return FColorDepth; }
  void SetColorDepth(TColorDepth Value);
  // clNone draws masked images transparently.
  TColor GetBkColor() const { return FBkColor; }
  void SetBkColor(TColor Value);
  // The colour blended in for dsFocus and dsSelected.
  TColor GetBlendColor() const { return FBlendColor; }
  void SetBlendColor(TColor Value);
  TDrawingStyle GetDrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value);
  TImageType GetImageType() const { return FImageType; }
  void SetImageType(TImageType Value);
  bool GetShareImages() const { return FShareImages; }
  void SetShareImages(bool Value) { FShareImages = Value; }

  // Each answers the index of the (first) added image, or -1.
  Integer Add(TBitmap* Image, TBitmap* Mask);
  // Pixels of MaskColor become transparent (clNone: no mask; clDefault: the
  // image's transparent colour). The image itself is not altered.
  Integer AddMasked(TBitmap* Image, TColor MaskColor);
  Integer AddIcon(HICON Icon);
  void Insert(Integer Index, TBitmap* Image, TBitmap* Mask);
  void Replace(Integer Index, TBitmap* Image, TBitmap* Mask);
  void Move(Integer CurIndex, Integer NewIndex);
  // -1 deletes all; another invalid index raises EInvalidOperation.
  void Delete(Integer Index);
  void Clear() { Delete(-1); }
  // The image drawn on its background colour into Image; False for a bad index.
  bool GetBitmap(Integer Index, TBitmap* Image);
  // A new icon of the image with its mask (the caller destroys it); nil for a bad index.
  HICON NewIcon(Integer Index);

  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled = true);
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, TDrawingStyle ADrawingStyle,
            TImageType AImageType, bool Enabled = true);

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);

  // The system list's own stream form (self-delimiting).
  void WriteData(TStream* Stream);
  void ReadData(TStream* Stream);
  void SaveToStream(TStream* Stream) { WriteData(Stream); }
  void LoadFromStream(TStream* Stream) { ReadData(Stream); }

  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  // Draws one valid image; Style holds ILD_ flags.
  virtual void DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, UINT Style, bool Enabled);
  // Makes the system list when it is first needed.
  virtual HIMAGELIST CreateImageListHandle();
  void FreeHandle();
  bool ValidIndex(Integer Index) const { return Index >= 0 && Index < GetCount(); }

 private:
  HIMAGELIST FHandle = nullptr;
  Integer FWidth = 16;
  Integer FHeight = 16;
  Integer FAllocBy = 4;
  bool FMasked = true;
  TColorDepth FColorDepth = cd24Bit;
  TColor FBkColor = clNone;
  TColor FBlendColor = clNone;
  TDrawingStyle FDrawingStyle = dsNormal;
  TImageType FImageType = itImage;
  bool FShareImages = false;
  Integer FUpdateCount = 0;
  bool FChanged = false;
  std::vector<TChangeLink*> FClients;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};

// An image list that can show one of its images as the drag image.
class TDragImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
  ~TDragImageList() override;
  // The image and its hot spot used by the next BeginDrag.
  bool SetDragImage(Integer Index, Integer HotSpotX, Integer HotSpotY);
  Integer GetDragIndex() const { return FDragIndex; }
  TPoint GetDragHotspot() const { return FDragHotspot; }
  bool BeginDrag(HWND Window, Integer X, Integer Y);
  bool DragMove(Integer X, Integer Y);
  bool EndDrag();
  bool GetDragging() const { return FDragging; }

 private:
  Integer FDragIndex = 0;
  TPoint FDragHotspot;
  HWND FDragWindow = nullptr;
  bool FDragging = false;
};
