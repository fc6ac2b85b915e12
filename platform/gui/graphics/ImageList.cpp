/*
 * Keeps equal-sized images in a system image list and reports changes to subscribers. The system
 * list is made lazily: GetHandle calls CreateImageListHandle with the size, depth and mask flag
 * held in the fields, and changing one of those drops the list with its images, so the next
 * GetHandle starts an empty one. Edits end in Change, which tells the registered TChangeLink
 * objects and then OnChange, or only notes the change between BeginUpdate and EndUpdate.
 * TDragImageList adds a drag session that runs from BeginDrag through DragMove to EndDrag.
 */
#include "ImageList.h"

#include <algorithm>

namespace {

// The image list calls have their own markers for "no colour" and "default colour", so these two
// are translated before ColorToRGB sees anything.
COLORREF ListColor(TColor color) {
  if (color == clNone) return CLR_NONE;
  if (color == clDefault) return CLR_DEFAULT;
  return ColorToRGB(color);
}

const char kIndexError[] = "Invalid ImageList Index";

// A memory stream of the system's kind, read back into bytes.
std::vector<Byte> ReadAll(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER size{};
  // Seeking to the end yields the total size; the second seek rewinds so that Read starts at the
  // first byte.
  stream->Seek(zero, STREAM_SEEK_END, &size);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::vector<Byte> data(static_cast<size_t>(size.QuadPart));
  ULONG got = 0;
  if (!data.empty()) stream->Read(data.data(), static_cast<ULONG>(data.size()), &got);
  // Read may deliver less than asked, so the result is cut to the bytes that arrived.
  data.resize(got);
  return data;
}

}  // namespace

// ---------------------------------------------------------------- TChangeLink

TChangeLink::~TChangeLink() {
  // The list holds plain pointers to its links, so a link has to leave FClients before its memory
  // goes.
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

// ---------------------------------------------------------------- TCustomImageList

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(Integer AWidth, Integer AHeight, TComponent* AOwner) : TComponent(AOwner) {
  FWidth = std::max(AWidth, 1);
  FHeight = std::max(AHeight, 1);
}

TCustomImageList::~TCustomImageList() {
  // A link may outlive the list. With a null sender its destructor no longer calls
  // UnRegisterChanges on a destroyed object.
  for (TChangeLink* link : FClients) link->SetSender(nullptr);
  FClients.clear();
  FreeHandle();
}

HIMAGELIST TCustomImageList::CreateImageListHandle() {
  // Indexed by TColorDepth, so the entries must keep that enum's order: cd24Bit is 4 and picks
  // ILC_COLOR24.
  static const UINT depths[] = {ILC_COLORDDB, ILC_COLOR4, ILC_COLOR8, ILC_COLOR16, ILC_COLOR24, ILC_COLOR32};
  UINT flags = depths[FColorDepth] | (FMasked ? ILC_MASK : 0);
  return ImageList_Create(FWidth, FHeight, flags, FAllocBy, FAllocBy);
}

HIMAGELIST TCustomImageList::GetHandle() {
  if (!FHandle) {
    FHandle = CreateImageListHandle();
    if (!FHandle) throw EOutOfMemory("Out of system resources");
    // A background colour set while no handle existed was only stored in the field, so it is
    // applied to the new list here.
    ImageList_SetBkColor(FHandle, ListColor(FBkColor));
  }
  return FHandle;
}

void TCustomImageList::FreeHandle() {
  // A shared list belongs to someone else and is only forgotten. In both cases GetCount answers 0
  // afterwards.
  if (FHandle && !FShareImages) ImageList_Destroy(FHandle);
  FHandle = nullptr;
}

void TCustomImageList::SetHandle(HIMAGELIST Value) {
  if (Value == FHandle) return;
  FreeHandle();
  FHandle = Value;
  // The fields follow the adopted list so that drawing uses its real image size. A null Value just
  // drops the old list and keeps the size for the next GetHandle.
  if (Value) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(Value, &cx, &cy);
    FWidth = cx;
    FHeight = cy;
    COLORREF bk = ImageList_GetBkColor(Value);
    FBkColor = bk == CLR_NONE ? clNone : static_cast<TColor>(bk);
  }
  Change();
}

Integer TCustomImageList::GetCount() const { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

void TCustomImageList::SetSize(Integer AWidth, Integer AHeight) {
  AWidth = std::max(AWidth, 1);
  AHeight = std::max(AHeight, 1);
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  // The stored images have the old size, so they go; the list is not rebuilt until GetHandle is
  // called.
  FreeHandle();
  Change();
}

void TCustomImageList::SetMasked(bool Value) {
  if (Value == FMasked) return;
  FMasked = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetColorDepth(TColorDepth Value) {
  if (Value == FColorDepth) return;
  FColorDepth = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetBkColor(TColor Value) {
  if (Value == FBkColor) return;
  FBkColor = Value;
  // The colour can be changed in place, so unlike size, mask and depth it does not cost the
  // images.
  if (FHandle) ImageList_SetBkColor(FHandle, ListColor(Value));
  Change();
}

void TCustomImageList::SetBlendColor(TColor Value) {
  if (Value == FBlendColor) return;
  FBlendColor = Value;
  Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
  if (Value == FDrawingStyle) return;
  FDrawingStyle = Value;
  Change();
}

void TCustomImageList::SetImageType(TImageType Value) {
  if (Value == FImageType) return;
  FImageType = Value;
  Change();
}

void TCustomImageList::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TCustomImageList*>(Source);
  if (!other) {
    TComponent::Assign(Source);
    return;
  }
  if (other == this) return;
  BeginUpdate();
  // This must run before FShareImages is cleared below, while the flag still describes the old
  // list. The duplicate belongs to this object, so it has to be destroyed later.
  FreeHandle();
  FWidth = other->FWidth;
  FHeight = other->FHeight;
  FAllocBy = other->FAllocBy;
  FMasked = other->FMasked;
  FColorDepth = other->FColorDepth;
  FBkColor = other->FBkColor;
  FBlendColor = other->FBlendColor;
  FDrawingStyle = other->FDrawingStyle;
  FImageType = other->FImageType;
  if (other->FHandle) {
    FHandle = ImageList_Duplicate(other->FHandle);
    FShareImages = false;
  }
  Change();
  EndUpdate();
}

Integer TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image || Image->GetEmpty()) return -1;
  HIMAGELIST list = GetHandle();
  // The bitmaps are read outside their canvases' device contexts.
  Image->Dormant();
  if (Mask) Mask->Dormant();
  // A bitmap wider than one image is taken as a strip: with FWidth 16, a bitmap 48 pixels wide
  // adds three images, and the index of the first is returned.
  Integer result = ImageList_Add(list, Image->GetHandle(), Mask && !Mask->GetEmpty() ? Mask->GetHandle() : nullptr);
  if (result >= 0) Change();
  return result;
}

Integer TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image || Image->GetEmpty()) return -1;
  if (MaskColor == clNone) return Add(Image, nullptr);
  if (MaskColor == clDefault) MaskColor = Image->GetTransparentColor();
  HIMAGELIST list = GetHandle();
  // The system call blackens the masked pixels of the bitmap it is given.
  TBitmap copy;
  copy.Assign(Image);
  copy.Dormant();
  Integer result = ImageList_AddMasked(list, copy.GetHandle(), ColorToRGB(MaskColor));
  if (result >= 0) Change();
  return result;
}

Integer TCustomImageList::AddIcon(HICON Icon) {
  if (!Icon) return -1;
  // Index -1 makes the call append the icon instead of replacing an image.
  Integer result = ImageList_ReplaceIcon(GetHandle(), -1, Icon);
  if (result >= 0) Change();
  return result;
}

void TCustomImageList::Insert(Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (Index < 0 || Index > GetCount()) throw EInvalidOperation(kIndexError);
  // Add and each Move report a change; the bracket turns them into one notification.
  BeginUpdate();
  Integer first = Add(Image, Mask);
  if (first >= 0) {
    Integer last = GetCount() - 1;
    // New images arrive at the end and are moved forward one by one, which keeps their order.
    // Inserting X Y at 1 into A B C gives A B C X Y, then A X B C Y, then A X Y B C.
    for (Integer i = first; i <= last; ++i) Move(i, Index + (i - first));
  }
  EndUpdate();
}

void TCustomImageList::Replace(Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (!ValidIndex(Index)) throw EInvalidOperation(kIndexError);
  if (!Image) return;
  Image->Dormant();
  if (Mask) Mask->Dormant();
  if (ImageList_Replace(FHandle, Index, Image->GetHandle(), Mask ? Mask->GetHandle() : nullptr)) Change();
}

void TCustomImageList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  if (!ValidIndex(CurIndex) || !ValidIndex(NewIndex)) throw EInvalidOperation(kIndexError);
  Integer step = NewIndex > CurIndex ? 1 : -1;
  // Swapping neighbours carries the image to its place and shifts those in between by one. Moving
  // 0 to 2 in A B C D gives B A C D, then B C A D.
  for (Integer i = CurIndex; i != NewIndex; i += step) ImageList_Copy(FHandle, i + step, FHandle, i, ILCF_SWAP);
  Change();
}

void TCustomImageList::Delete(Integer Index) {
  if (Index != -1 && !ValidIndex(Index)) throw EInvalidOperation(kIndexError);
  // Without a handle GetCount is 0, so only -1 gets this far: there is nothing to clear and no
  // change to report.
  if (!FHandle) return;
  ImageList_Remove(FHandle, Index);
  Change();
}

HICON TCustomImageList::NewIcon(Integer Index) {
  if (!ValidIndex(Index)) return nullptr;
  return ImageList_GetIcon(GetHandle(), Index, ILD_NORMAL);
}

bool TCustomImageList::GetBitmap(Integer Index, TBitmap* Image) {
  if (!Image || !ValidIndex(Index)) return false;
  Image->SetPixelFormat(pf24bit);
  Image->SetSize(FWidth, FHeight);
  TCanvas* canvas = Image->GetCanvas();
  // With clNone the system list draws masked pixels transparently, so the fill colour shows
  // through there; white stands in for the missing background.
  canvas->GetBrush()->SetColor(FBkColor == clNone ? clWhite : FBkColor);
  canvas->FillRect(Rect(0, 0, FWidth, FHeight));
  ImageList_Draw(FHandle, Index, canvas->GetHandle(), 0, 0, ILD_NORMAL);
  Image->Dormant();
  return true;
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled) {
  Draw(Canvas, X, Y, Index, FDrawingStyle, FImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
  if (!Canvas || !HandleAllocated() || !ValidIndex(Index)) return;
  // Indexed by TDrawingStyle, so the order must match that enum: dsTransparent is 3 and picks
  // ILD_TRANSPARENT.
  static const UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  UINT style = styles[ADrawingStyle];
  if (AImageType == itMask) style |= ILD_MASK;
  DoDraw(Index, Canvas, X, Y, style, Enabled);
}

void TCustomImageList::DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, UINT Style, bool Enabled) {
  HDC dc = Canvas->GetHandle();
  if (Enabled) {
    ImageList_DrawEx(FHandle, Index, dc, X, Y, 0, 0, ListColor(FBkColor), ListColor(FBlendColor), Style);
    return;
  }
  // Disabled: the image's shape, embossed in the highlight and shadow colours.
  // The shape is where drawing on black and on white gives the same pixel.
  TBitmap shape(FWidth, FHeight, pf32bit);
  TBitmap onWhite(FWidth, FHeight, pf32bit);
  for (Integer y = 0; y < FHeight; ++y) std::fill_n(static_cast<uint32_t*>(onWhite.ScanLine(y)), FWidth, 0xFFFFFFFFu);
  ImageList_DrawEx(FHandle, Index, shape.GetCanvas()->GetHandle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  ImageList_DrawEx(FHandle, Index, onWhite.GetCanvas()->GetHandle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  for (Integer y = 0; y < FHeight; ++y) {
    auto* a = static_cast<uint32_t*>(shape.ScanLine(y));
    const auto* b = static_cast<const uint32_t*>(onWhite.ScanLine(y));
    // An opaque red pixel is FF0000 on both grounds, so the XOR is 0 and the shape gets white. A
    // transparent one is 000000 against FFFFFF and becomes black. The mask leaves out the top
    // byte, which the white fill set to FF in one bitmap only.
    for (Integer x = 0; x < FWidth; ++x) a[x] = ((a[x] ^ b[x]) & 0xFFFFFF) == 0 ? 0xFFFFFFu : 0u;
  }
  HDC source = shape.GetCanvas()->GetHandle();
  // Saves the caller's brush selection along with the rest of the device context state.
  int saved = SaveDC(dc);
  const DWORD kPatternWhereSource = 0x00E20746;  // D ^ (S & (P ^ D)): the brush where the source is white
  HBRUSH highlight = CreateSolidBrush(ColorToRGB(clBtnHighlight));
  SelectObject(dc, highlight);
  // The highlight goes down first, one pixel right and below; the shadow is then painted over it
  // at the true position, leaving the highlight visible as a lower right edge.
  BitBlt(dc, X + 1, Y + 1, FWidth, FHeight, source, 0, 0, kPatternWhereSource);
  HBRUSH shadow = CreateSolidBrush(ColorToRGB(clBtnShadow));
  SelectObject(dc, shadow);
  BitBlt(dc, X, Y, FWidth, FHeight, source, 0, 0, kPatternWhereSource);
  // This puts the caller's brush back, and must come before DeleteObject because a brush still
  // selected into a device context must not be deleted.
  RestoreDC(dc, saved);
  DeleteObject(highlight);
  DeleteObject(shadow);
}

void TCustomImageList::EndUpdate() {
  // Calls may nest, and only the outermost EndUpdate sends the notification. The test keeps an
  // unmatched call from making the count negative.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && FChanged) {
    FChanged = false;
    Change();
  }
}

void TCustomImageList::Change() {
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FChanged = false;
  // Handlers may register or unregister links, which alters FClients, so the loop walks a copy.
  std::vector<TChangeLink*> clients = FClients;
  for (TChangeLink* link : clients) link->Change();
  if (OnChange) OnChange(this);
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value) return;
  // Registering the same link twice keeps one entry, so it is told once per change.
  if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
  Value->SetSender(this);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  auto it = std::find(FClients.begin(), FClients.end(), Value);
  // A link that is not in this list is left untouched, including its sender.
  if (it == FClients.end()) return;
  FClients.erase(it);
  Value->SetSender(nullptr);
}

void TCustomImageList::WriteData(TStream* Stream) {
  IStream* memory = nullptr;
  // TRUE ties the memory block to the stream, so Release frees both; the bytes must be copied out
  // before that.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory))) throw EWriteError("Stream write error");
  // GetHandle makes the system list if needed, so a list without images can be written too.
  bool written = ImageList_Write(GetHandle(), memory);
  std::vector<Byte> data = written ? ReadAll(memory) : std::vector<Byte>();
  memory->Release();
  if (!written) throw EWriteError("Failed to write ImageList data to stream");
  Stream->WriteBuffer(data.data(), static_cast<Int64>(data.size()));
}

void TCustomImageList::ReadData(TStream* Stream) {
  const Int64 start = Stream->GetPosition();
  Int64 count = Stream->GetSize() - start;
  if (count <= 0) throw EReadError("Failed to read ImageList data from stream");
  std::vector<Byte> data(static_cast<size_t>(count));
  // The length of the image data is not known beforehand, so the whole rest of the stream is read
  // and the position corrected afterwards.
  Stream->ReadBuffer(data.data(), count);
  IStream* memory = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory))) throw EReadError("Stream read error");
  ULONG written = 0;
  memory->Write(data.data(), static_cast<ULONG>(data.size()), &written);
  LARGE_INTEGER zero{};
  memory->Seek(zero, STREAM_SEEK_SET, nullptr);
  HIMAGELIST list = ImageList_Read(memory);
  ULARGE_INTEGER used{};
  // A seek by zero from the current position moves nothing but reports how far ImageList_Read got.
  // From a start of 100 with 3000 bytes used, the caller's stream ends up at 3100.
  memory->Seek(zero, STREAM_SEEK_CUR, &used);
  memory->Release();
  if (!list) {
    // On failure the caller finds the stream where it was, and the current images are still in
    // place.
    Stream->SetPosition(start);
    throw EReadError("Failed to read ImageList data from stream");
  }
  // Only the list's own bytes are consumed; what follows stays for the caller.
  Stream->SetPosition(start + static_cast<Int64>(used.QuadPart));
  bool share = FShareImages;
  FShareImages = false;
  SetHandle(list);
  FShareImages = share;
}

// ---------------------------------------------------------------- TDragImageList

TDragImageList::~TDragImageList() {
  if (FDragging) EndDrag();
}

bool TDragImageList::SetDragImage(Integer Index, Integer HotSpotX, Integer HotSpotY) {
  if (!ValidIndex(Index)) return false;
  FDragIndex = Index;
  FDragHotspot = {HotSpotX, HotSpotY};
  // During a drag the new image is passed on at once; otherwise the stored index and hot spot wait
  // for BeginDrag.
  if (FDragging) ImageList_SetDragCursorImage(GetHandle(), Index, HotSpotX, HotSpotY);
  return true;
}

bool TDragImageList::BeginDrag(HWND Window, Integer X, Integer Y) {
  // The index is checked again because images may have been deleted since SetDragImage. It starts
  // at 0, so a drag can begin without that call if the list has an image.
  if (FDragging || !ValidIndex(FDragIndex)) return false;
  if (!ImageList_BeginDrag(GetHandle(), FDragIndex, FDragHotspot.X, FDragHotspot.Y)) return false;
  FDragWindow = Window;
  FDragging = true;
  ImageList_DragEnter(Window, X, Y);
  return true;
}

bool TDragImageList::DragMove(Integer X, Integer Y) { return FDragging && ImageList_DragMove(X, Y); }

bool TDragImageList::EndDrag() {
  if (!FDragging) return false;
  // Leaving must name the window that was entered in BeginDrag, and comes before the drag itself
  // is ended.
  ImageList_DragLeave(FDragWindow);
  ImageList_EndDrag();
  FDragging = false;
  FDragWindow = nullptr;
  return true;
}
