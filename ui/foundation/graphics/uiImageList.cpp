/*
 * Keeps a system image list and, beside it, a copy of each added picture with its mask and mask
 * colour, so that pictures can be read back as they were given and stored in a property stream.
 * Adding, moving and deleting change both sides together, because item i of the kept copies is
 * meant to stand for image i of the system list. Changes are bracketed by BeginChanges and
 * EndChanges, and Change stays silent while the lock count is above zero. Reading a stream fills
 * the kept copies and rebuilds the system list from them; the older stored form goes the other
 * way. Values in the stream are a tag byte followed by their data, written and read by the two
 * helper classes.
 */
#include "uiImageList.h"

#include <cstring>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UpdateGuard.h"
#include "gxPlatform.h"
#include "uiGeometry.h"
#include "uiImageBlending.h"

namespace {

// Value tags of the stored form.
enum TValueType : Byte {
  // These bytes go into stored streams, so the values must stay as they are.
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaIdent = 7, vaFalse = 8, vaTrue = 9,
  vaBinary = 10, vaCollection = 14
};

// The position of a name is the enum value: writing indexes this table with the drawing style and
// reading casts the found index back. The order must follow TDrawingStyle.
const char* const kDrawingStyleNames[] = {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"};
// Tied to the values of TImageType in the same way.
const char* const kImageTypeNames[] = {"itImage", "itMask"};

// Being noreturn, it may end IntOf and Ident without a return value there.
[[noreturn]] void invalidValue() { throw EReadError("Invalid property value"); }

// Writes properties as a name followed by a tagged value, with numbers in little-endian order. It
// keeps no buffer of its own, so several writers can take turns on one stream. The stream is
// borrowed.
class StoredFormWriter {
 public:
  explicit StoredFormWriter(TStream* stream) : FStream(stream) {}

  void Byte_(Byte b) { FStream->WriteBuffer(&b, 1); }
  // The length takes one byte, so a name may have at most 255 characters. An empty name is a
  // single zero byte, which marks the end of a property list.
  void Name(const String& name) {
    Byte_(static_cast<Byte>(name.size()));
    FStream->WriteBuffer(name.data(), static_cast<Int64>(name.size()));
  }
  // Picks the shortest of three widths: 16 is stored as the bytes 2, 16, while 300 (0x012C) is
  // stored as 3, 0x2C, 0x01.
  void Int(Integer v) {
    if (v >= -128 && v <= 127) {
      Byte_(vaInt8);
      Byte_(static_cast<Byte>(v));
    } else if (v >= -32768 && v <= 32767) {
      Byte_(vaInt16);
      Bytes(v, 2);
    } else {
      Byte_(vaInt32);
      Bytes(v, 4);
    }
  }
  // The tag itself is the value; no data follows.
  void Bool(bool v) { Byte_(v ? vaTrue : vaFalse); }
  void IntProperty(const String& name, Integer v) {
    Name(name);
    Int(v);
  }
  void IdentProperty(const String& name, const String& v) {
    Name(name);
    Ident(v);
  }
  void TrueProperty(const String& name) {
    Name(name);
    Bool(true);
  }
  void BitmapProperty(const String& name, TBitmap* bitmap) {
    Name(name);
    Bitmap(bitmap);
  }
  void Ident(const String& s) {
    Byte_(vaIdent);
    Name(s);
  }
  // A bitmap's stored form as binary data.
  void Bitmap(TBitmap* bitmap) {
    // Collected in memory first, because the length has to be written ahead of the data.
    TMemoryStream data;
    bitmap->WriteData(&data);
    Byte_(vaBinary);
    Bytes(static_cast<Integer>(data.GetSize()), 4);
    FStream->WriteBuffer(data.Memory(), data.GetSize());
  }

 private:
  void Bytes(Integer v, int count) {
    Byte b[4];
    // The shift runs on the unsigned value, lowest byte first, so negative numbers and the
    // machine's byte order make no difference to the stream.
    for (int i = 0; i < count; ++i) b[i] = static_cast<Byte>(static_cast<Cardinal>(v) >> (8 * i));
    FStream->WriteBuffer(b, count);
  }
  TStream* FStream;
};

// The counterpart of StoredFormWriter. A tag that doesn't fit the wanted value raises EReadError.
// It reads nothing ahead, so another reader can carry on at the same stream position.
class StoredFormReader {
 public:
  explicit StoredFormReader(TStream* stream) : FStream(stream) {}

  Byte Byte_() {
    Byte b = 0;
    FStream->ReadBuffer(&b, 1);
    return b;
  }
  String Name() {
    Byte length = Byte_();
    String s(length, '\0');
    if (length) FStream->ReadBuffer(s.data(), length);
    return s;
  }
  // Takes a tag that was already read, for callers such as readImageInfo that must look at the tag
  // before they know what follows.
  Integer IntOf(Byte tag) {
    switch (tag) {
      // The casts restore the sign of the short forms: the byte 0xF0 comes back as -16, not 240.
      case vaInt8: return static_cast<signed char>(Byte_());
      case vaInt16: return static_cast<int16_t>(Bytes(2));
      case vaInt32: return static_cast<Integer>(Bytes(4));
      default: invalidValue();
    }
  }
  Integer Int() { return IntOf(Byte_()); }
  bool Bool() {
    Byte tag = Byte_();
    if (tag != vaTrue && tag != vaFalse) invalidValue();
    return tag == vaTrue;
  }
  template <size_t N>
  Integer Ident(const char* const (&names)[N]) {
    // The name must match exactly, including case. The returned index is the enum value the caller
    // casts to.
    if (Byte_() != vaIdent) invalidValue();
    String s = Name();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) return static_cast<Integer>(i);
    invalidValue();
  }
  // Binary data, its length checked against what the stream holds.
  void Binary(TMemoryStream& data) {
    if (Byte_() != vaBinary) invalidValue();
    const Int64 size = static_cast<Integer>(Bytes(4));
    // Checked before SetSize, so a damaged length can't ask for more memory than the stream has
    // data for.
    if (size < 0 || size > FStream->GetSize() - FStream->GetPosition()) throw EReadError("Stream read error");
    data.SetSize(size);
    if (size) FStream->ReadBuffer(data.Memory(), size);
    // Callers read the data from its start.
    data.SetPosition(0);
  }

 private:
  Cardinal Bytes(int count) {
    Byte b[4] = {};
    FStream->ReadBuffer(b, count);
    Cardinal v = 0;
    for (int i = 0; i < count; ++i) v |= static_cast<Cardinal>(b[i]) << (8 * i);
    return v;
  }
  TStream* FStream;
};

// Copies rect R of a system bitmap into Target, sized to R.
void copyBitmapPart(HBITMAP source, const RECT& r, TBitmap* target) {
  const Integer w = r.right - r.left, h = r.bottom - r.top;
  // The target takes the size even when the rectangle is empty; only the copying is skipped then.
  target->SetSize(w, h);
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(nullptr);
  // GDI lets a bitmap be selected into just one memory DC at a time, so the source must not be
  // selected elsewhere. The old object goes back in before the DC is deleted.
  HGDIOBJ old = SelectObject(memory, source);
  BitBlt(target->GetCanvas()->GetHandle(), 0, 0, w, h, memory, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  target->Changed(target);
}

// A bitmap of Width x Height in Format holding the part of Source at (X, Y).
std::unique_ptr<TuiBitmap> tileOf(TBitmap* source, Integer x, Integer y, Integer width, Integer height) {
  // Takes over the source's pixel format, so cutting a strip into tiles doesn't alter its depth.
  auto tile = std::make_unique<TuiBitmap>(width, height, source->GetPixelFormat());
  tile->CopyFromBitmapRect(source, TRect{0, 0, width, height}, cmSrcCopy, TPoint{x, y});
  return tile;
}

}  // namespace

// ---------------------------------------------------------------- TuiImageInfo

TuiImageInfo::TuiImageInfo() : FImage(std::make_unique<TuiBitmap>()), FMask(std::make_unique<TuiBitmap>()) {}

TuiImageInfo::~TuiImageInfo() = default;

void TuiImageInfo::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TuiImageInfo*>(Source)) {
    SetImage(other->GetImage());
    SetMask(other->GetMask());
    FMaskColor = other->FMaskColor;
    return;
  }
  TPersistent::Assign(Source);
}

void TuiImageInfo::SetImage(TBitmap* Value) {
  FImage->Assign(Value);
  FImage->GetHandle();
}

void TuiImageInfo::SetMask(TBitmap* Value) {
  FMask->Assign(Value);
  FMask->GetHandle();
}

// ---------------------------------------------------------------- TuiImageInfoItem

TuiImageInfoItem::TuiImageInfoItem(TCollection* Collection)
    : TCollectionItem(Collection), FImageInfo(std::make_unique<TuiImageInfo>()) {
  // A new item takes over the collection's current setting. In another kind of collection it keeps
  // the bitmaps' own default.
  if (auto* infos = dynamic_cast<TuiImageInfoCollection*>(Collection)) SetCompressData(infos->GetCompressData());
}

TuiImageInfoItem::~TuiImageInfoItem() = default;

void TuiImageInfoItem::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TuiImageInfoItem*>(Source)) {
    FImageInfo->Assign(other->FImageInfo.get());
    return;
  }
  TCollectionItem::Assign(Source);
}

// True only when picture and mask are both compressed.
bool TuiImageInfoItem::GetCompressData() const {
  return FImageInfo->GetImage()->GetCompressData() && FImageInfo->GetMask()->GetCompressData();
}

void TuiImageInfoItem::SetCompressData(bool Value) {
  FImageInfo->GetImage()->SetCompressData(Value);
  FImageInfo->GetMask()->SetCompressData(Value);
}

// ---------------------------------------------------------------- TuiImageInfoCollection

TuiImageInfoCollection::TuiImageInfoCollection(TuiImageList* AImageList)
    : TCollection(TuiImageInfoItem::StaticClass()), FImageList(AImageList) {}

TPersistent* TuiImageInfoCollection::GetOwner() const { return FImageList; }

// Passes the setting on to the existing items; later ones fetch it in their constructor.
void TuiImageInfoCollection::SetCompressData(bool Value) {
  if (Value == FCompressData) return;
  FCompressData = Value;
  for (Integer i = 0; i < GetCount(); ++i) GetItem(i)->SetCompressData(Value);
}

// ---------------------------------------------------------------- TuiImageList

TuiImageList::TuiImageList(TComponent* AOwner)
    : TDragImageList(AOwner), FImageInfos(std::make_unique<TuiImageInfoCollection>(this)) {}

TuiImageList::TuiImageList(Integer AWidth, Integer AHeight, TComponent* AOwner)
    : TDragImageList(AWidth, AHeight, AOwner), FImageInfos(std::make_unique<TuiImageInfoCollection>(this)) {}

TuiImageList::~TuiImageList() { FImageInfos.reset(); }

HIMAGELIST TuiImageList::CreateImageListHandle() {
  // The list is created 32 bits deep and with a mask. DrawGlyphOrImage looks for an alpha channel
  // only in lists of at least that depth.
  return ImageList_Create(GetWidth(), GetHeight(), ILC_COLOR32 | ILC_MASK, GetAllocBy(), GetAllocBy());
}

// A change under lock is dropped, not remembered. Whoever releases the lock has to report it
// through EndChanges(true).
void TuiImageList::Change() {
  if (FLockCount == 0) TDragImageList::Change();
}

// Calls may nest. Change tests the count again, so only the outermost call gets a notification
// through, and it must pass true itself. A call without a matching BeginChanges does nothing.
void TuiImageList::EndChanges(bool NotifyChange) {
  if (FLockCount == 0) return;
  --FLockCount;
  if (NotifyChange) Change();
}

// Returns the index of the first new image, or -1 when the bitmap is empty or the system refuses
// it. The system list takes as many images as fit into the bitmap's width, so one call can add
// several.
Integer TuiImageList::AddBitmap(TBitmap* Image, TBitmap* Mask) {
  if (!IsBitmapNonEmpty(Image)) return -1;
  HIMAGELIST list = GetHandle();
  Image->Dormant();
  HBITMAP maskHandle = nullptr;
  HBITMAP blankMask = nullptr;
  if (IsBitmapNonEmpty(Mask)) {
    Mask->Dormant();
    maskHandle = Mask->GetHandle();
  } else {
    // As large as the image, so that every image of a strip gets an opaque mask.
    blankMask = CreateBitmap(Image->GetWidth(), Image->GetHeight(), 1, 1, nullptr);
    maskHandle = blankMask;
  }
  const Integer result = ImageList_Add(list, Image->GetHandle(), maskHandle);
  // ImageList_Add copies the pixels, so the blank mask is no longer needed.
  if (blankMask) DeleteObject(blankMask);
  // Kept copies are stored only for images the system list accepted. A missing mask is passed on
  // as null and not as the blank one; CopyImageAt reads an empty kept mask as opaque.
  if (keepsImageInfo() && result != -1) StoreImageInfo(Image, IsBitmapNonEmpty(Mask) ? Mask : nullptr, clNone);
  Change();
  return result;
}

Integer TuiImageList::AddMaskedBitmap(TBitmap* Image, TColor MaskColor) {
  if (MaskColor == clNone) return AddBitmap(Image, nullptr);
  if (!IsBitmapNonEmpty(Image)) return -1;
  BeginChanges();
  // The system call alters the bitmap it is given.
  TBitmap copy;
  copy.Assign(Image);
  copy.Dormant();
  // The system needs a plain RGB value, so a system colour is resolved here. The kept copy gets
  // the untouched Image and the colour as given, which lets AppendImageEntry repeat the masking
  // later.
  const Integer result = ImageList_AddMasked(GetHandle(), copy.GetHandle(), ColorToRGB(MaskColor));
  if (result != -1 && keepsImageInfo()) StoreImageInfo(Image, nullptr, MaskColor);
  EndChanges(true);
  return result;
}

// Swaps neighbours step by step, so the images in between keep their order: moving 1 to 3 in A B C
// D gives A C B D and then A C D B.
void TuiImageList::MoveImage(Integer CurrentIndex, Integer NewIndex) {
  if (CurrentIndex == NewIndex || !ValidIndex(CurrentIndex) || !ValidIndex(NewIndex)) return;
  BeginChanges();
  HIMAGELIST list = GetHandle();
  const Integer step = NewIndex > CurrentIndex ? 1 : -1;
  for (Integer i = CurrentIndex; i != NewIndex; i += step) ImageList_Copy(list, i + step, list, i, ILCF_SWAP);
  // The kept copies follow only if both positions exist there; they can be fewer than the system
  // images.
  if (keepsImageInfo() && CurrentIndex < FImageInfos->GetCount() && NewIndex < FImageInfos->GetCount())
    FImageInfos->GetItem(CurrentIndex)->SetIndex(NewIndex);
  EndChanges(true);
}

void TuiImageList::DeleteImage(Integer Index) {
  BeginChanges();
  bool deleted = false;
  // Releases the lock even when the deletion throws, in which case no change is reported.
  TScopeExit endChanges([&] { EndChanges(deleted); });
  Delete(Index);
  if (keepsImageInfo()) {
    // An index of -1 empties the list, so the kept copies are all dropped too.
    if (Index == -1)
      FImageInfos->Clear();
    else if (Index < FImageInfos->GetCount())
      FImageInfos->Delete(Index);
  }
  deleted = true;
}

// Appends first and then moves the new images into place. Index may equal the count, which leaves
// them at the end.
void TuiImageList::InsertBitmap(Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (Index < 0 || Index > GetCount()) return;
  BeginChanges();
  const Integer before = GetCount();
  const Integer first = AddBitmap(Image, Mask);
  if (first != -1) {
    // Every image the system took from the bitmap, in its order.
    const Integer added = GetCount() - before;
    // In a list of 5, a strip of two inserted at 2 lands at 5 and 6, then moves 5 to 2 and 6 to 3.
    // The first move shifts only images up to 5, so the second is still found at first + i.
    for (Integer i = 0; i < added; ++i) MoveImage(first + i, Index + i);
  }
  EndChanges(true);
}

// The outer lock merges deletion and insertion into one notification. Replacing the last image
// works because Index then equals the reduced count, which InsertBitmap accepts. A strip puts
// several images in place of one.
void TuiImageList::ReplaceBitmap(Integer Index, TBitmap* Image, TBitmap* Mask) {
  BeginChanges();
  bool replaced = false;
  TScopeExit endChanges([&] { EndChanges(replaced); });
  DeleteImage(Index);
  InsertBitmap(Index, Image, Mask);
  replaced = true;
}

// Prefers the kept copy and falls back to the system list. Either target may be null when only the
// other is wanted.
void TuiImageList::CopyImageAt(Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (!ValidIndex(Index)) return;
  // The kept copy stands for image Index only while the kept items line up
  // with the system list's images.
  TuiImageInfoItem* item =
      FImageInfos->GetCount() == GetCount() ? FImageInfos->GetItem(Index) : nullptr;
  TuiBitmap* kept = item ? item->GetImageInfo()->GetImage() : nullptr;
  // A kept copy is used only at exactly the list's image size and, except on Windows 9x, at 32
  // bits; it is drawn unscaled.
  const bool useKept = kept && kept->GetWidth() == GetWidth() && kept->GetHeight() == GetHeight() &&
                       (kept->GetPixelFormat() == pf32bit || IsWin9x);
  if (!useKept) {
    CopyImageListBitmaps(GetHandle(), Index, Image, Mask);
    return;
  }
  const TRect r{0, 0, GetWidth(), GetHeight()};
  if (Image) {
    Image->SetSize(r.Width(), r.Height());
    DrawBitmapToDC(Image->GetCanvas()->GetHandle(), kept, r, SRCCOPY, TPoint{0, 0});
    Image->Changed(Image);
  }
  if (Mask) {
    TuiBitmap* keptMask = item->GetImageInfo()->GetMask();
    Mask->SetSize(r.Width(), r.Height());
    if (IsBitmapNonEmpty(keptMask))
      DrawBitmapToDC(Mask->GetCanvas()->GetHandle(), keptMask, r, SRCCOPY, TPoint{0, 0});
    else  // added without a mask: opaque everywhere, as in the system list
      PatBlt(Mask->GetCanvas()->GetHandle(), 0, 0, r.Width(), r.Height(), BLACKNESS);
    Mask->Changed(Mask);
  }
  kept->Dormant();
}

// An index without a kept copy empties Info, so the caller isn't left with an earlier picture.
void TuiImageList::CopyImageEntry(Integer Index, TuiImageInfo* Info) {
  if (!Info) return;
  if (Index >= 0 && Index < FImageInfos->GetCount()) {
    Info->Assign(FImageInfos->GetItem(Index)->GetImageInfo());
    return;
  }
  Info->SetImage(nullptr);
  Info->SetMask(nullptr);
  Info->SetMaskColor(clNone);
}

void TuiImageList::DrawImage(Integer Index, TCanvas* Canvas, const TRect& R, UINT /*Style*/, bool Stretch,
                             bool Smooth, bool Enabled) {
  if (!Canvas || !ValidIndex(Index)) return;
  // Without stretching, the image keeps its own size and is centred: a 16 x 16 image in a 24 x 24
  // rectangle leaves 4 pixels on each side.
  const bool stretch = Stretch && (R.Width() != GetWidth() || R.Height() != GetHeight());
  const TRect imageRect = stretch ? R : RectCenter(R, GetWidth(), GetHeight());
  // No brush is passed, so the background is what the canvas already shows within R.
  DrawGlyphOrImage(Canvas->GetHandle(), imageRect, R, nullptr, this, Index, Enabled ? gdsNormal : gdsDisabled, Smooth,
                   nullptr, clNone, true);
}

void TuiImageList::DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, UINT Style, bool Enabled) {
  // The rectangle has exactly the image's size, so nothing is centred or scaled.
  DrawImage(Index, Canvas, Bounds(X, Y, GetWidth(), GetHeight()), Style, false, false, Enabled);
}

// Adds one kept item per image. A strip is cut row by row, left to right; a bitmap whose size is
// no multiple of the image size is kept whole as one item.
void TuiImageList::StoreImageInfo(TBitmap* Image, TBitmap* Mask, TColor MaskColor) {
  if (!IsBitmapNonEmpty(Image)) return;
  const Integer w = GetWidth(), h = GetHeight();
  auto addItem = [&](TBitmap* image, TBitmap* mask) {
    TuiImageInfoItem* item = FImageInfos->Add();
    item->SetImage(image);
    item->SetMask(mask);
    item->SetMaskColor(MaskColor);
    item->GetImageInfo()->GetImage()->Dormant();
  };
  if (ImageCountInBitmap(Image, w, h) > 1) {
    const bool masked = IsBitmapNonEmpty(Mask);
    for (Integer y = 0; y < Image->GetHeight(); y += h)
      for (Integer x = 0; x < Image->GetWidth(); x += w) {
        std::unique_ptr<TuiBitmap> tile = tileOf(Image, x, y, w, h);
        // Cut at the same positions as the image, so the mask must be laid out like it.
        std::unique_ptr<TuiBitmap> maskTile = masked ? tileOf(Mask, x, y, w, h) : nullptr;
        addItem(tile.get(), maskTile.get());
      }
    return;
  }
  addItem(Image, Mask);
}

// A mask bitmap takes precedence over the mask colour. With neither, AddMaskedBitmap sees clNone
// and adds the picture as opaque.
void TuiImageList::AppendImageEntry(TuiImageInfo* Info) {
  if (!Info) return;
  if (IsBitmapNonEmpty(Info->GetMask()))
    AddBitmap(Info->GetImage(), Info->GetMask());
  else
    AddMaskedBitmap(Info->GetImage(), Info->GetMaskColor());
}

// Goes from the system list to the kept copies, for data that holds only the former. The masks
// come from the system list, so no mask colour is needed.
void TuiImageList::RebuildImageEntries() {
  FImageInfos->BeginUpdate();
  FImageInfos->Clear();
  for (Integer i = 0; i < GetCount(); ++i) {
    TuiBitmap image(GetWidth(), GetHeight(), pf32bit);
    TuiBitmap mask(GetWidth(), GetHeight(), pf1bit);
    CopyImageListBitmaps(GetHandle(), i, &image, &mask);
    StoreImageInfo(&image, &mask, clNone);
  }
  FImageInfos->EndUpdate();
}

void TuiImageList::RebuildFromImageInfo() {
  BeginChanges();
  // Set for the whole rebuild, in which the kept items are the source. If the appends below stored
  // items again, the count would grow with each pass and the loop would never end.
  FSynchronizing = true;
  bool rebuilt = false;
  // Clears the flag and releases the lock on an exception too, then without a notification.
  TScopeExit endChanges([&] {
    FSynchronizing = false;
    EndChanges(rebuilt);
  });
  ClearImages();
  for (Integer i = 0; i < FImageInfos->GetCount(); ++i) {
    TuiImageInfoItem* item = FImageInfos->GetItem(i);
    AppendImageEntry(item->GetImageInfo());
    item->GetImageInfo()->GetImage()->Dormant();
  }
  rebuilt = true;
}

void TuiImageList::Assign(TPersistent* Source) {
  auto* list = dynamic_cast<TCustomImageList*>(Source);
  // Anything but another image list is ignored, and so is assigning the list to itself.
  if (!list || list == this) return;
  BeginChanges();
  TDragImageList::Assign(Source);
  ClearImages();
  if (auto* other = dynamic_cast<TuiImageList*>(list)) {
    // Goes through the other list's kept copies, so that original pictures and mask colours carry
    // over.
    for (Integer i = 0; i < other->FImageInfos->GetCount(); ++i) {
      TuiImageInfo info;
      other->CopyImageEntry(i, &info);
      AppendImageEntry(&info);
    }
  } else if (list->HandleAllocated()) {
    for (Integer i = 0; i < list->GetCount(); ++i) {
      TuiBitmap image(GetWidth(), GetHeight(), pf32bit);
      TuiBitmap mask(GetWidth(), GetHeight(), pf1bit);
      CopyImageListBitmaps(list->GetHandle(), i, &image, &mask);
      AddBitmap(&image, &mask);
    }
  }
  EndChanges(true);
}

// ---------------------------------------------------------------- stored form

void TuiImageList::WriteProperties(TStream* Stream, TuiImageList* Ancestor) {
  StoredFormWriter w(Stream);
  // Values equal to the default are left out, here and below; an image side of 16 is such a
  // default. ReadProperties doesn't touch a property that is missing from the stream.
  if (GetBlendColor() != clNone) w.IntProperty("BlendColor", GetBlendColor());
  if (GetBkColor() != clNone) w.IntProperty("BkColor", GetBkColor());
  if (GetCompressData()) w.TrueProperty("CompressData");
  if (GetDrawingStyle() != dsNormal) w.IdentProperty("DrawingStyle", kDrawingStyleNames[GetDrawingStyle()]);
  if (GetHeight() != 16) w.IntProperty("Height", GetHeight());
  if (GetImageType() != itImage) w.IdentProperty("ImageType", kImageTypeNames[GetImageType()]);
  if (GetShareImages()) w.TrueProperty("ShareImages");
  if (GetWidth() != 16) w.IntProperty("Width", GetWidth());

  w.IntProperty("FormatVersion", 1);
  FFormatVersion = 1;
  if (!Ancestor || Ancestor->GetDesignInfo() != FDesignInfo) w.IntProperty("DesignInfo", FDesignInfo);
  // With an ancestor the images are stored only when they differ from its images, otherwise
  // whenever there are any.
  if (Ancestor ? !ImageListsEqual(this, Ancestor) : GetCount() > 0) {
    w.Name("ImageInfo");
    writeImageInfo(Stream);
  }
  // The empty name ends the property list; the loop in ReadProperties stops at it.
  w.Name("");
}

void TuiImageList::writeImageInfo(TStream* Stream) {
  StoredFormWriter w(Stream);
  // Layout: the collection tag, then for each item a list tag, its properties and an empty name,
  // and a null tag at the end. Empty bitmaps and a colour of clNone are omitted, but the item
  // itself is still written, so the order of the items holds.
  w.Byte_(vaCollection);
  for (Integer i = 0; i < FImageInfos->GetCount(); ++i) {
    TuiImageInfoItem* item = FImageInfos->GetItem(i);
    w.Byte_(vaList);
    if (IsBitmapNonEmpty(item->GetImage())) w.BitmapProperty("Image.Data", item->GetImage());
    if (IsBitmapNonEmpty(item->GetMask())) w.BitmapProperty("Mask.Data", item->GetMask());
    if (item->GetMaskColor() != clNone) w.IntProperty("MaskColor", item->GetMaskColor());
    w.Name("");
  }
  w.Byte_(vaNull);
}

void TuiImageList::readImageInfo(TStream* Stream) {
  StoredFormReader r(Stream);
  if (r.Byte_() != vaCollection) invalidValue();
  {
    // The block ends the update before RebuildFromImageInfo walks through the finished items.
    TUpdateGuard update(FImageInfos.get());
    FImageInfos->Clear();
    for (Byte tag = r.Byte_(); tag != vaNull; tag = r.Byte_()) {
      if (tag == vaInt8 || tag == vaInt16 || tag == vaInt32) {  // an item's order value
        // The value is read only to move past it; items are taken in stream order.
        r.IntOf(tag);
        tag = r.Byte_();
      }
      if (tag != vaList) invalidValue();
      TuiImageInfoItem* item = FImageInfos->Add();
      for (String name = r.Name(); !name.empty(); name = r.Name()) {
        if (name == "Image.Data" || name == "Mask.Data") {
          TMemoryStream data;
          r.Binary(data);
          TuiImageInfo* info = item->GetImageInfo();
          (name == "Image.Data" ? info->GetImage() : info->GetMask())->ReadData(&data);
        } else if (name == "MaskColor") {
          item->SetMaskColor(static_cast<TColor>(r.Int()));
        } else {
          // An unknown property stops the reading, here and in ReadProperties, instead of being
          // skipped.
          throw EReadError("Property " + name + " does not exist");
        }
      }
    }
  }
  RebuildFromImageInfo();
}

void TuiImageList::ReadProperties(TStream* Stream) {
  StoredFormReader r(Stream);
  IncludeState(csLoading);
  IncludeState(csReading);
  // Takes the loading states back even when a damaged stream raises an exception.
  TScopeExit read([this] {
    ExcludeState(csReading);
    ExcludeState(csLoading);
  });
  // Makes the result independent of the order: an older bitmap after the kept copies is ignored,
  // and one before them is replaced, since readImageInfo clears the items and rebuilds the list.
  bool imageInfoRead = false;
  for (String name = r.Name(); !name.empty(); name = r.Name()) {
    if (name == "BlendColor") {
      SetBlendColor(static_cast<TColor>(r.Int()));
    } else if (name == "BkColor") {
      SetBkColor(static_cast<TColor>(r.Int()));
    } else if (name == "CompressData") {
      SetCompressData(r.Bool());
    } else if (name == "DrawingStyle") {
      SetDrawingStyle(static_cast<TDrawingStyle>(r.Ident(kDrawingStyleNames)));
    } else if (name == "Height") {
      SetHeight(r.Int());
    } else if (name == "ImageType") {
      SetImageType(static_cast<TImageType>(r.Ident(kImageTypeNames)));
    } else if (name == "ShareImages") {
      SetShareImages(r.Bool());
    } else if (name == "Width") {
      SetWidth(r.Int());
    } else if (name == "FormatVersion") {
      FFormatVersion = r.Int();
    } else if (name == "DesignInfo") {
      FDesignInfo = r.Int();
    } else if (name == "Bitmap") {
      // An older form: the system list itself. The kept copies win over it.
      TMemoryStream data;
      // Read even if it won't be used, so that the stream stands at the next property name.
      r.Binary(data);
      if (!imageInfoRead) {
        ReadData(&data);
        RebuildImageEntries();
      }
    } else if (name == "ImageInfo") {
      // Uses a reader of its own on the same stream and leaves the position right behind the
      // collection's end tag.
      readImageInfo(Stream);
      imageInfoRead = true;
    } else {
      throw EReadError("Property " + name + " does not exist");
    }
  }
  Loaded();
}

// ---------------------------------------------------------------- plain routines

Integer ImageCountInBitmap(TBitmap* Bitmap, Integer Width, Integer Height) {
  // Any bitmap that can't be divided evenly counts as one image, even an empty one. With 16 x 16
  // images, 64 x 32 gives 4 x 2 = 8, while 40 x 16 gives 1.
  if (!IsBitmapNonEmpty(Bitmap) || Width <= 0 || Height <= 0) return 1;
  const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  if (w % Width != 0 || h % Height != 0) return 1;
  return (w / Width) * (h / Height);
}

// Zero width and height keep the original size. The caller owns the returned handle.
HBITMAP CopyBitmapHandle(HBITMAP Bitmap) {
  if (!Bitmap) return nullptr;
  return static_cast<HBITMAP>(CopyImage(Bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// A negative index copies the whole bitmaps behind the list instead of one image. When the list
// has no such image, both targets stay unchanged.
void CopyImageListBitmaps(HIMAGELIST ImageListHandle, Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (!ImageListHandle) return;
  IMAGEINFO info{};
  if (!ImageList_GetImageInfo(ImageListHandle, Index < 0 ? 0 : Index, &info)) return;
  auto copyInto = [&](HBITMAP strip, TBitmap* target) {
    if (!target || !strip) return;
    // The strip belongs to the image list, so the work is done on a duplicate that can be selected
    // into a DC or given away.
    HBITMAP duplicate = CopyBitmapHandle(strip);
    if (!duplicate) return;
    if (Index < 0) {
      // The target takes the duplicate over, so it is not deleted on this way out; the part copy
      // below deletes it.
      target->SetHandle(duplicate);
      return;
    }
    copyBitmapPart(duplicate, info.rcImage, target);
    DeleteObject(duplicate);
  };
  copyInto(info.hbmImage, Image);
  copyInto(info.hbmMask, Mask);
}

// Reads the depth off the bitmap behind image 0, so a list without images gives 0, as does a null
// handle.
Integer GetImageListBitsPerPixel(HIMAGELIST ImageListHandle) {
  IMAGEINFO info{};
  if (!ImageListHandle || !ImageList_GetImageInfo(ImageListHandle, 0, &info)) return 0;
  BITMAP bm{};
  if (GetObjectA(info.hbmImage, sizeof(bm), &bm) == 0) return 0;
  return bm.bmBitsPixel;
}

// Compares the cheap things first and the stored bytes last. Two null lists are equal, one null
// list differs from any other, and two empty lists are equal whatever their image sizes.
bool ImageListsEqual(TCustomImageList* ListA, TCustomImageList* ListB) {
  if (!ListA || !ListB) return ListA == ListB;
  if (ListA->GetCount() != ListB->GetCount()) return false;
  if (ListA->GetCount() == 0) return true;
  TMemoryStream a, b;
  ListA->WriteData(&a);
  ListB->WriteData(&b);
  return a.GetSize() == b.GetSize() && std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.GetSize())) == 0;
}
