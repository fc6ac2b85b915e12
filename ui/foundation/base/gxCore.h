#pragma once
// The resource-string repository every part of the library registers its
// texts with, the library's exception class, the operating-system flags'
// rules, and small character-set, string and memory routines.
#include <functional>
#include <map>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"

#ifdef _WIN32
// The system headers make MoveMemory a macro with the arguments the other
// way round; take them in first and drop it, so ours is never renamed.
#include <windows.h>
#undef MoveMemory
#endif

// Raised by the library's own checks.
class EgxException : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------- repository

// Told when the texts of the library change.
struct IgxResourceStringsListener : public virtual IInterface {
  static constexpr TGUID IID = {0x5B6C21A4, 0x3E0F, 0x4D8A, {0x9C, 0x71, 0x2A, 0x4E, 0x60, 0xB3, 0x17, 0xD5}};
  virtual void TranslationChanged() = 0;

 protected:
  ~IgxResourceStringsListener() = default;
};

class TgxProductResourceStrings;
using TgxAddResourceStringsProcedure = std::function<void(TgxProductResourceStrings* Product)>;

// One group of texts (a product of the library) with its identifiers.
class TgxProductResourceStrings : public TObject {
 public:
  // FillProc is called with the new product before the constructor returns.
  TgxProductResourceStrings(const String& AName, const TgxAddResourceStringsProcedure& AFillProc);

  // The call a fill routine makes once per resource string.
  void AddString(const String& IdentifierName, const TResString* ResStringRecord);

  const String& GetName() const { return FName; }
  Integer GetResStringCount() const { return FResStringNames.GetCount(); }
  // Entries in identifier order.
  String GetResStringName(Integer Index) const { return FResStringNames.Get(Index); }
  const TResString* GetResString(Integer Index) const;
  // nullptr when the identifier is not listed.
  const TResString* FindResString(const String& IdentifierName) const;

 private:
  String FName;
  TgxAddResourceStringsProcedure FFillProc;
  TStringList FResStringNames;
};

class TgxResourceStringsRepository : public TObject {
 public:
  TgxResourceStringsRepository();
  ~TgxResourceStringsRepository() override;

  // Creates the product (which fills itself) and appends it; equal names
  // are kept side by side.
  void RegisterProduct(const String& Name, const TgxAddResourceStringsProcedure& FillProc);
  // Frees the first product named exactly Name; nothing when none.
  void UnregisterProduct(const String& Name);
  Integer IndexOfProduct(const String& Name) const;
  TgxProductResourceStrings* GetProduct(Integer Index) const;
  Integer GetProductCount() const { return FProducts.GetCount(); }

  // A listener is held once and without a reference.
  void AddListener(IgxResourceStringsListener* Listener);
  void RemoveListener(IgxResourceStringsListener* Listener);
  Integer GetListenerCount() const { return FListeners.GetCount(); }

  // Replacement texts: GetResourceStringText answers Text for the resource
  // from now on, and every listener hears of it. Resetting brings back the
  // built-in text.
  void SetStringValue(const TResString* ResStringRecord, const String& Text);
  void ResetStringValue(const TResString* ResStringRecord);
  bool FindReplacement(const TResString* ResStringRecord, String& Text) const;

 private:
  void NotifyListeners();

  TObjectList FProducts{true};
  TList FListeners;
  std::map<const TResString*, String> FReplacements;
};

// The repository of the process, created when first asked for.
TgxResourceStringsRepository* GetResourceStringsRepository();
// The text of a resource string: its replacement when one is set, else
// LoadResString of the record.
String GetResourceStringText(const TResString* ResStringRecord);

// ---------------------------------------------------------------- operating system

inline constexpr Cardinal VER_PLATFORM_ID_WIN32_WINDOWS = 1;
inline constexpr Cardinal VER_PLATFORM_ID_WIN32_NT = 2;

struct TgxOSFlags {
  bool IsWin9x = false;
  bool IsWin95 = false;
  bool IsWin98 = false;
  bool IsWinME = false;
  bool IsWinNT = false;
  bool IsWin2K = false;
  bool IsWin2KOrLater = false;
  bool IsWinXP = false;
  bool IsWinXPOrLater = false;
  bool IsWin2KOrXP = false;
  bool IsWinVista = false;
  bool IsWinVistaOrLater = false;
  bool IsWin7 = false;
  bool IsWow64 = false;
};

// The flags for a platform id (1 the 9x family, 2 NT) and version; IsWow64
// is left to the caller.
TgxOSFlags CalculateOSFlags(Cardinal PlatformId, Cardinal MajorVersion, Cardinal MinorVersion);

// ---------------------------------------------------------------- text and memory

// The code page of a font character set; 0 (the system's) for any other.
Cardinal CharsetToCodePage(Byte Charset);
String ShortStringToString(const String& Value);
// At most 255 characters.
String StringToShortString(const String& Value);
// Plain copies: the code page is not applied.
String CopyAnsiString(const String& Text, Cardinal CodePage);
String CopyStringFromAnsi(const String& Text, Cardinal CodePage);
// A byte array as its bytes, a string as it is, anything else as its text.
String VariantToAnsiString(const TVariant& Value);
void ClearMemory(void* Buffer, size_t Size);
// Overlapping areas are allowed.
void MoveMemory(const void* Source, void* Dest, size_t Count);
void SwapIntegers(Integer& A, Integer& B);
// Bit Value of an array of 32-bit words.
bool TestSetBit(Byte Value, const Cardinal* Bits);
