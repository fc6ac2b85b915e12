#pragma once
// The library's image list: a 32-bit masked system image list that also
// keeps every image and mask as a pair of bitmaps. The kept copies are the
// master data: they survive streaming with their alpha, may be stored
// compressed, and the system list is rebuilt from them when read.
#include <windows.h>

#include <memory>

#include "ImageList.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "uiBitmaps.h"

class TuiImageList;

// One image with its mask (empty when the image has none) and the colour
// that was its transparent colour when it was added (clNone: none).
class TuiImageInfo : public TPersistent {
  RTL_CLASS(TuiImageInfo, TPersistent)

 public:
  TuiImageInfo();
  ~TuiImageInfo() override;
  void Assign(TPersistent* Source) override;

  TuiBitmap* GetImage() const { return FImage.get(); }
  TuiBitmap* GetMask() const { return FMask.get(); }
  // Real copies of the given bitmaps, not shared handles; nil empties.
  virtual void SetImage(TBitmap* Value);
  virtual void SetMask(TBitmap* Value);
  TColor GetMaskColor() const { return FMaskColor; }
  void SetMaskColor(TColor Value) { FMaskColor = Value; }

 private:
  std::unique_ptr<TuiBitmap> FImage;
  std::unique_ptr<TuiBitmap> FMask;
  TColor FMaskColor = clNone;
};

class TuiImageInfoItem : public TCollectionItem {
  RTL_CLASS(TuiImageInfoItem, TCollectionItem)

 public:
  // Takes the collection's CompressData.
  explicit TuiImageInfoItem(TCollection* Collection);
  ~TuiImageInfoItem() override;
  void Assign(TPersistent* Source) override;

  TuiImageInfo* GetImageInfo() const { return FImageInfo.get(); }
  TBitmap* GetImage() const { return FImageInfo->GetImage(); }
  void SetImage(TBitmap* Value) { FImageInfo->SetImage(Value); }
  TBitmap* GetMask() const { return FImageInfo->GetMask(); }
  void SetMask(TBitmap* Value) { FImageInfo->SetMask(Value); }
  TColor GetMaskColor() const { return FImageInfo->GetMaskColor(); }
  void SetMaskColor(TColor Value) { FImageInfo->SetMaskColor(Value); }
  // True when both bitmaps store compressed.
  bool GetCompressData() const;
  void SetCompressData(bool Value);

 private:
  std::unique_ptr<TuiImageInfo> FImageInfo;
};

class TuiImageInfoCollection : public TCollection {
  RTL_CLASS(TuiImageInfoCollection, TCollection)

 public:
  explicit TuiImageInfoCollection(TuiImageList* AImageList);
  TPersistent* GetOwner() const override;
  TuiImageList* GetImageList() const { return FImageList; }
  TuiImageInfoItem* Add() { return static_cast<TuiImageInfoItem*>(TCollection::Add()); }
  TuiImageInfoItem* GetItem(Integer Index) const { return static_cast<TuiImageInfoItem*>(TCollection::GetItem(Index)); }
  TuiImageInfoItem* Items(Integer Index) const { return GetItem(Index); }
  bool GetCompressData() const { return FCompressData; }
  // Passed on to every item.
  void SetCompressData(bool Value);

 private:
  bool FCompressData = false;
  TuiImageList* FImageList;
};

class TuiImageList : public TDragImageList {
 public:
  explicit TuiImageList(TComponent* AOwner = nullptr);
  TuiImageList(Integer AWidth, Integer AHeight, TComponent* AOwner = nullptr);
  ~TuiImageList() override;

  // From any image list: its properties and images, added again through
  // this list (so a TuiImageList's alpha and masks survive). Other sources
  // are ignored.
  void Assign(TPersistent* Source) override;

  // Changes between them are reported once, by the outermost
  // EndChanges(true).
  void BeginChanges() { ++FLockCount; }
  void EndChanges(bool NotifyChange = true);

  // Each answers the index of the first added image, or -1.
  Integer AddBitmap(TBitmap* Image, TBitmap* Mask);
  // clNone: no mask. The image itself is not altered.
  Integer AddMaskedBitmap(TBitmap* Image, TColor MaskColor);
  // Invalid indexes do nothing.
  void MoveImage(Integer CurrentIndex, Integer NewIndex);
  // -1 deletes all.
  void DeleteImage(Integer Index);
  void ClearImages() { DeleteImage(-1); }
  // Nothing when Index < 0 or Index > Count.
  void InsertBitmap(Integer Index, TBitmap* Image, TBitmap* Mask);
  void ReplaceBitmap(Integer Index, TBitmap* Image, TBitmap* Mask);

  // Image and Mask (either may be nil) receive image Index; nothing for an
  // invalid index.
  void CopyImageAt(Integer Index, TBitmap* Image, TBitmap* Mask);
  void GetImage(Integer Index, TBitmap* Image, TBitmap* Mask) { CopyImageAt(Index, Image, Mask); }
  // The kept information of Index; an invalid index empties Info.
  void CopyImageEntry(Integer Index, TuiImageInfo* Info);

  // Rect differing from the image size stretches it when Stretch, else the
  // image is centred. Style has no effect.
  void DrawImage(Integer Index, TCanvas* Canvas, const TRect& R, UINT Style = ILD_NORMAL, bool Stretch = false,
                 bool Smooth = false, bool Enabled = true);

  // Keeps Image (cut into list-sized tiles when it holds several whole ones).
  void StoreImageInfo(TBitmap* Image, TBitmap* Mask, TColor MaskColor);
  void AppendImageEntry(TuiImageInfo* Info);
  // The kept copies made again from the system list.
  void RebuildImageEntries();
  // The system list made again from the kept copies.
  void RebuildFromImageInfo();

  bool GetCompressData() const { return FImageInfos->GetCompressData(); }
  void SetCompressData(bool Value) { FImageInfos->SetCompressData(Value); }
  TuiImageInfoCollection* GetImageInfos() const { return FImageInfos.get(); }
  Integer GetFormatVersion() const { return FFormatVersion; }
  Integer GetDesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(Integer Value) { FDesignInfo = Value; }

  // The stored form: the published properties that differ from their
  // defaults, then "FormatVersion", "DesignInfo" and "ImageInfo", ended by
  // an empty name. With an Ancestor, "DesignInfo" and "ImageInfo" are left
  // out when they equal the ancestor's.
  void WriteProperties(TStream* Stream, TuiImageList* Ancestor = nullptr);
  // Reads a stored form written by WriteProperties, or an older one that
  // holds the system list's "Bitmap"; raises EReadError on bad data.
  void ReadProperties(TStream* Stream);

 protected:
  void Change() override;
  void DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, UINT Style, bool Enabled) override;
  HIMAGELIST CreateImageListHandle() override;

 private:
  bool keepsImageInfo() const { return !FSynchronizing; }
  void writeImageInfo(TStream* Stream);
  void readImageInfo(TStream* Stream);

  Integer FFormatVersion = 0;
  Integer FDesignInfo = 0;
  std::unique_ptr<TuiImageInfoCollection> FImageInfos;
  Integer FLockCount = 0;
  bool FSynchronizing = false;
};

// 1 unless the bitmap's width and height are whole multiples of Width and
// Height; then the number of tiles.
Integer ImageCountInBitmap(TBitmap* Bitmap, Integer Width, Integer Height);
// Image Index of the system list (-1: the whole strips) into Image and Mask
// (either may be nil); the list's own bitmaps are only read.
void CopyImageListBitmaps(HIMAGELIST ImageListHandle, Integer Index, TBitmap* Image, TBitmap* Mask);
// Bits per pixel of the list's image bitmap; 0 when unknown.
Integer GetImageListBitsPerPixel(HIMAGELIST ImageListHandle);
// A DIB-section copy of the bitmap; the caller owns it.
HBITMAP CopyBitmapHandle(HBITMAP Bitmap);
// Same count and, written by the system, the same bytes.
bool ImageListsEqual(TCustomImageList* ListA, TCustomImageList* ListB);
