/*
 * Serves the library's resource texts: products list their strings by identifier, and a text
 * request looks for a replacement before it loads the built-in one. Replacements are keyed by the
 * record's address, not its identifier, so they hold whichever product lists the record. Listeners
 * are told only when the stored replacements change. The remaining routines keep no state: they
 * derive system flags from a version, map character sets to code pages, and handle small string,
 * memory and bit tasks.
 */
#include "gxCore.h"

#include <cstring>
#include <utility>

// ---------------------------------------------------------------- products

namespace {
// The name list keeps the record's address in its object slot and never
// dereferences it (the list does not own its objects).
TObject* RecordAsObject(const TResString* Res) { return reinterpret_cast<TObject*>(const_cast<TResString*>(Res)); }
const TResString* ObjectAsRecord(TObject* Object) { return reinterpret_cast<const TResString*>(Object); }
}  // namespace

TgxProductResourceStrings::TgxProductResourceStrings(const String& AName,
                                                     const TgxAddResourceStringsProcedure& AFillProc)
    : FName(AName), FFillProc(AFillProc) {
  // Sorting is switched on before the fill routine adds anything, because Find in FindResString
  // searches a sorted list.
  FResStringNames.SetSorted(true);
  if (FFillProc) FFillProc(this);
}

void TgxProductResourceStrings::AddString(const String& IdentifierName, const TResString* ResStringRecord) {
  FResStringNames.AddObject(IdentifierName, RecordAsObject(ResStringRecord));
}

const TResString* TgxProductResourceStrings::GetResString(Integer Index) const {
  return ObjectAsRecord(FResStringNames.Objects(Index));
}

const TResString* TgxProductResourceStrings::FindResString(const String& IdentifierName) const {
  Integer index = 0;
  return FResStringNames.Find(IdentifierName, index) ? GetResString(index) : nullptr;
}

// ---------------------------------------------------------------- repository

TgxResourceStringsRepository::TgxResourceStringsRepository() = default;
TgxResourceStringsRepository::~TgxResourceStringsRepository() = default;

void TgxResourceStringsRepository::RegisterProduct(const String& Name,
                                                   const TgxAddResourceStringsProcedure& FillProc) {
  // The constructor runs FillProc before the product is appended, so the repository does not list
  // the new product during its own fill.
  auto product = std::make_unique<TgxProductResourceStrings>(Name, FillProc);
  // The list owns its items, so release hands the product over and Delete later frees it.
  FProducts.Add(product.release());
}

void TgxResourceStringsRepository::UnregisterProduct(const String& Name) {
  Integer index = IndexOfProduct(Name);
  if (index >= 0) FProducts.Delete(index);
}

Integer TgxResourceStringsRepository::IndexOfProduct(const String& Name) const {
  // The first match wins: of two products with equal names, the one registered earlier is found,
  // and unregistered, first.
  for (Integer i = 0; i < GetProductCount(); ++i)
    if (GetProduct(i)->GetName() == Name) return i;
  return -1;
}

TgxProductResourceStrings* TgxResourceStringsRepository::GetProduct(Integer Index) const {
  return static_cast<TgxProductResourceStrings*>(FProducts.Get(Index));
}

void TgxResourceStringsRepository::AddListener(IgxResourceStringsListener* Listener) {
  // Adding a listener twice has no effect, so a single RemoveListener is enough to drop it.
  if (Listener != nullptr && FListeners.IndexOf(Listener) < 0) FListeners.Add(Listener);
}

void TgxResourceStringsRepository::RemoveListener(IgxResourceStringsListener* Listener) {
  FListeners.Remove(Listener);
}

void TgxResourceStringsRepository::SetStringValue(const TResString* ResStringRecord, const String& Text) {
  if (ResStringRecord == nullptr) return;
  auto it = FReplacements.find(ResStringRecord);
  // Setting the same text again stops here without telling the listeners. An empty Text is not a
  // reset: it is stored and then answers for the resource.
  if (it != FReplacements.end() && it->second == Text) return;
  FReplacements[ResStringRecord] = Text;
  NotifyListeners();
}

void TgxResourceStringsRepository::ResetStringValue(const TResString* ResStringRecord) {
  if (FReplacements.erase(ResStringRecord) > 0) NotifyListeners();
}

bool TgxResourceStringsRepository::FindReplacement(const TResString* ResStringRecord, String& Text) const {
  auto it = FReplacements.find(ResStringRecord);
  // Text keeps its old content when no replacement is set.
  if (it == FReplacements.end()) return false;
  Text = it->second;
  return true;
}

void TgxResourceStringsRepository::NotifyListeners() {
  // A listener may leave the list while it is told.
  std::vector<void*> listeners = FListeners.List();
  // The loop walks a copy, and the IndexOf test skips a listener that an earlier one has removed
  // and perhaps destroyed. One added meanwhile waits for the next change.
  for (void* p : listeners)
    if (FListeners.IndexOf(p) >= 0) static_cast<IgxResourceStringsListener*>(p)->TranslationChanged();
}

TgxResourceStringsRepository* GetResourceStringsRepository() {
  // Created on first use, so that units registering from their own start-up
  // find it, and freed after them at shut-down.
  static std::unique_ptr<TgxResourceStringsRepository> repository(new TgxResourceStringsRepository);
  return repository.get();
}

String GetResourceStringText(const TResString* ResStringRecord) {
  if (ResStringRecord == nullptr) return String();
  String text;
  if (GetResourceStringsRepository()->FindReplacement(ResStringRecord, text)) return text;
  return LoadResString(ResStringRecord);
}

// ---------------------------------------------------------------- operating system

TgxOSFlags CalculateOSFlags(Cardinal PlatformId, Cardinal MajorVersion, Cardinal MinorVersion) {
  // Several flags hold at once: NT 6.1 sets IsWinVista as well as IsWin7, because IsWinVista tests
  // the major version alone. NT 10.0 sets IsWinNT and the three OrLater flags and no others.
  TgxOSFlags f;
  f.IsWin9x = PlatformId == VER_PLATFORM_ID_WIN32_WINDOWS;
  f.IsWin95 = f.IsWin9x && MinorVersion == 0;
  f.IsWin98 = f.IsWin9x && MinorVersion == 10;
  f.IsWinME = f.IsWin9x && MinorVersion == 90;
  f.IsWinNT = PlatformId == VER_PLATFORM_ID_WIN32_NT;
  f.IsWin2K = f.IsWinNT && MajorVersion == 5 && MinorVersion == 0;
  f.IsWin2KOrLater = f.IsWinNT && MajorVersion >= 5;
  // Every 5.x above 5.0 counts here, so 5.2 sets this flag just as 5.1 does.
  f.IsWinXP = f.IsWinNT && MajorVersion == 5 && MinorVersion > 0;
  // Relies on IsWin2K being set already, so it must stay below that line; NT 5.0 is the one
  // version from 5 up that it leaves out.
  f.IsWinXPOrLater = f.IsWinNT && MajorVersion >= 5 && !f.IsWin2K;
  f.IsWin2KOrXP = f.IsWin2K || f.IsWinXP;
  f.IsWinVista = f.IsWinNT && MajorVersion == 6;
  f.IsWinVistaOrLater = f.IsWinNT && MajorVersion >= 6;
  f.IsWin7 = f.IsWinNT && MajorVersion == 6 && MinorVersion == 1;
  return f;
}

// ---------------------------------------------------------------- text and memory

Cardinal CharsetToCodePage(Byte Charset) {
  switch (Charset) {
    case 128: return 932;   // SHIFTJIS
    case 129:               // HANGEUL
    case 130: return 949;   // JOHAB
    case 134: return 936;   // GB2312
    case 136: return 950;   // CHINESEBIG5
    case 161: return 1253;  // GREEK
    case 162: return 1254;  // TURKISH
    case 177: return 1255;  // HEBREW
    case 178: return 1256;  // ARABIC
    case 186: return 1257;  // BALTIC
    case 204: return 1251;  // RUSSIAN
    case 222: return 874;   // THAI
    case 238: return 1250;  // EASTEUROPE
    default: return 0;
  }
}

String ShortStringToString(const String& Value) { return Value; }

// A short string keeps its length in one byte, hence 255; of 300 characters the last 45 are
// dropped.
String StringToShortString(const String& Value) { return Value.size() > 255 ? Value.substr(0, 255) : Value; }

String CopyAnsiString(const String& Text, Cardinal CodePage) { return Text; }

String CopyStringFromAnsi(const String& Text, Cardinal CodePage) { return Text; }

String VariantToAnsiString(const TVariant& Value) {
  if (Value.VarType() == varByteArray) {
    std::vector<Byte> bytes = Value.AsBytes();
    // Built from a range, so zero bytes inside the array are kept and do not end the string.
    return String(bytes.begin(), bytes.end());
  }
  return Value.AsString();
}

void ClearMemory(void* Buffer, size_t Size) {
  // A null buffer or a zero size is a no-op.
  if (Buffer != nullptr && Size > 0) std::memset(Buffer, 0, Size);
}

void MoveMemory(const void* Source, void* Dest, size_t Count) {
  // Source and Dest change places here, since memmove takes the destination first.
  if (Source != nullptr && Dest != nullptr && Count > 0) std::memmove(Dest, Source, Count);
}

void SwapIntegers(Integer& A, Integer& B) { std::swap(A, B); }

// The upper three bits of Value pick the word and the lower five the bit in it: 70 reads bit 6 of
// Bits[2]. For the full range of Value, Bits must hold eight words.
bool TestSetBit(Byte Value, const Cardinal* Bits) { return (Bits[Value >> 5] >> (Value & 31)) & 1u; }
