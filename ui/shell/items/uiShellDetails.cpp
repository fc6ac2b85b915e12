/*
 * Builds a folder's column list and fills an item's texts for those columns. Prepare and
 * FetchItemDetailValues try the same sources in the same order, IShellFolder2, then IShellDetails,
 * then a fixed set of file columns, so headings and texts match. A column's ID carries the shell's
 * index from one to the other. Column 0, the name, gets no entry in an item's Details.
 */
#include "uiShellDetails.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/MaskText.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/Strings.h"
#include "gxPlatform.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"
#include "uiShellItemInfo.h"
#include "uiShellStrs.h"

namespace {

// Masked first because the format can carry other flags beside the justification.
TAlignment AlignmentOfFormat(int Format) {
  switch (Format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT:
      return taRightJustify;
    case LVCFMT_CENTER:
      return taCenter;
    default:
      return taLeftJustify;
  }
}

// Reads the key's unnamed value. A missing key, a value that is not text or one too long for the
// buffer gives an empty string; variables in a REG_EXPAND_SZ value stay unexpanded.
WideString RegistryDefaultValue(const WideString& Key) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, AsWide(Key), 0, KEY_READ, &key) != ERROR_SUCCESS) return WideString();
  wchar_t buffer[MAX_PATH] = {};
  // One character is held back, so the zeroed buffer stays terminated even when the stored text
  // has no terminator.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  WideString value;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ))
    value = ToWideString(buffer);
  RegCloseKey(key);
  return value;
}

// Looks up twice: the extension's key names a class, and the class's key holds the description. A
// dot in a folder name does not count: in C:\a.b\c the dot is at 4 and the last slash at 6, so the
// result is empty.
WideString TypeNameOfFile(const WideString& Name) {
  const size_t dot = Name.rfind(u'.');
  const size_t slash = Name.find_last_of(u"\\/");
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return WideString();
  const WideString className = RegistryDefaultValue(Name.substr(dot));
  return className.empty() ? WideString() : RegistryDefaultValue(className);
}

}  // namespace

// The returned reference holds only until the next AddColumn or Clear, since the vector may move
// its elements.
TuiDetailItem& TuiShellDetails::AddColumn(const WideString& Text, Integer Width, TAlignment Alignment, Integer ID) {
  FItems.push_back(TuiDetailItem{Text, Width, Alignment, ID});
  return FItems.back();
}

void TuiShellDetails::Prepare(Integer CharWidth, IShellFolder* Folder, bool IsFileSystemFolder) {
  Clear();
  auto addHeading = [&](SHELLDETAILS& Heading, Integer ID) {
    WideString text;
    StrRetToText(Heading.str, nullptr, text);
    AddColumn(text, Heading.cxChar * CharWidth, AlignmentOfFormat(Heading.fmt), ID);
  };

  TuiComPtr<IShellFolder2> folder2;
  if (Folder && SUCCEEDED(Folder->QueryInterface(IID_IShellFolder2, folder2.PutVoid())) && folder2) {
    bool seenOnByDefault = false;
    // The shell gives no column count; the first index it refuses ends the list.
    for (UINT i = 0;; ++i) {
      SHELLDETAILS heading{};
      if (FAILED(folder2->GetDetailsOf(nullptr, i, &heading))) break;
      SHCOLSTATEF state = 0;
      if (SUCCEEDED(folder2->GetDefaultColumnState(i, &state))) {
        const bool onByDefault = (state & SHCOLSTATE_ONBYDEFAULT) != 0;
        // With states on, on, off, on, this stops at index 2 and keeps columns 0 and 1. When
        // IsWinXPOrLater is true the loop goes on and keeps 0, 1 and 3, with those indexes as
        // their IDs.
        if (!IsWinXPOrLater && seenOnByDefault && !onByDefault) {
          WideString unused;
          StrRetToText(heading.str, nullptr, unused);
          break;
        }
        seenOnByDefault = seenOnByDefault || onByDefault;
        if (onByDefault && !(state & SHCOLSTATE_HIDDEN)) {
          addHeading(heading, static_cast<Integer>(i));
        } else {
          WideString unused;
          StrRetToText(heading.str, nullptr, unused);  // frees the shell's text
        }
      } else {
        // A folder that cannot tell a column's default state gets the column shown.
        addHeading(heading, static_cast<Integer>(i));
      }
    }
    return;
  }

  TuiComPtr<IShellDetails> details;
  if (Folder && SUCCEEDED(QueryShellDetailsInterface(Folder, nullptr, details)) && details) {
    for (UINT i = 0;; ++i) {
      SHELLDETAILS heading{};
      if (FAILED(details->GetDetailsOf(nullptr, i, &heading))) break;
      addHeading(heading, static_cast<Integer>(i));
    }
    return;
  }

  // These IDs follow the order in which FetchItemDetailValues appends size, type and date; change
  // both together. Widths are in characters: 25 at a CharWidth of 7 gives 175 pixels.
  AddColumn(SystemAnsiToWide(LoadResString(&suiShellNameColumn)), 25 * CharWidth, taLeftJustify, 0);
  if (IsFileSystemFolder) {
    AddColumn(SystemAnsiToWide(LoadResString(&suiShellSizeColumn)), 10 * CharWidth, taRightJustify, 1);
    AddColumn(SystemAnsiToWide(LoadResString(&suiShellTypeColumn)), 10 * CharWidth, taLeftJustify, 2);
    AddColumn(SystemAnsiToWide(LoadResString(&suiShellModifiedColumn)), 14 * CharWidth, taLeftJustify, 3);
  }
}

// Folders offer this interface in different ways, so four are tried until one yields a pointer:
// the folder itself, its UI object without items, its view object, then the UI object for List. A
// success code with a null pointer counts as failure.
HRESULT QueryShellDetailsInterface(IShellFolder* Folder, PCItemIDList List, TuiComPtr<IShellDetails>& Details) {
  Details.Reset();
  if (!Folder) return E_NOINTERFACE;
  PCUITEMID_CHILD ids[1] = {List};
  HRESULT result = Folder->QueryInterface(IID_IShellDetails, Details.PutVoid());
  if (FAILED(result) || !Details) result = Folder->GetUIObjectOf(nullptr, 0, ids, IID_IShellDetails, nullptr, Details.PutVoid());
  if (FAILED(result) || !Details) result = Folder->CreateViewObject(nullptr, IID_IShellDetails, Details.PutVoid());
  if (FAILED(result) || !Details)
    result = Folder->GetUIObjectOf(nullptr, List ? 1 : 0, ids, IID_IShellDetails, nullptr, Details.PutVoid());
  if (!Details) return E_NOINTERFACE;
  return result;
}

WideString FormatShellFileSize(uint64_t Bytes) {
  // 0 gives 0, 1 and 1024 give 1, 1025 gives 2. Testing the remainder avoids the overflow that
  // adding 1023 first could cause.
  const uint64_t kilobytes = Bytes / 1024 + (Bytes % 1024 ? 1 : 0);
  return SystemAnsiToWide(FormatMaskText("!### ### ### KB;0;*", IntToStr(static_cast<int64_t>(kilobytes))));
}

void FetchItemDetailValues(TuiShellItemInfo* Item, HWND Window, IShellFolder* Folder, TuiShellDetails* Details) {
  if (!Item) return;
  Item->Details.clear();
  if (!Folder) return;

  // Generic because IShellFolder2 and IShellDetails both have GetDetailsOf but share no interface
  // that declares it.
  auto fetchAll = [&](auto* Source) {
    if (!Details) return;
    for (Integer i = 0; i < Details->Count(); ++i) {
      const auto& column = Details->Items(i);
      // Skipping the name shifts the positions: for column IDs 0, 1 and 3, Details[0] belongs to 1
      // and Details[1] to 3.
      if (column.ID == 0) continue;
      SHELLDETAILS detail{};
      WideString text;
      if (SUCCEEDED(Source->GetDetailsOf(Item->RelativeList, static_cast<UINT>(column.ID), &detail)))
        StrRetToText(detail.str, Item->RelativeList, text);
      // Appended even when the call failed, so that later texts stay under their own columns.
      Item->Details.push_back(text);
    }
  };

  TuiComPtr<IShellFolder2> folder2;
  if (SUCCEEDED(Folder->QueryInterface(IID_IShellFolder2, folder2.PutVoid())) && folder2) {
    fetchAll(folder2.Get());
    return;
  }
  TuiComPtr<IShellDetails> details;
  if (SUCCEEDED(QueryShellDetailsInterface(Folder, Item->RelativeList, details)) && details) {
    fetchAll(details.Get());
    return;
  }
  // A new item has IsFileSystem false until FetchInfo has run, so it gets no fallback texts before
  // that.
  if (!Item->IsFileSystem) return;

  STRRET strRet{};
  WideString path;
  if (SUCCEEDED(Folder->GetDisplayNameOf(Item->RelativeList, SHGDN_FORPARSING, &strRet)))
    StrRetToText(strRet, Item->RelativeList, path);
  if (path.empty() || path.size() > MAX_PATH) return;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(AsWide(path), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  FindClose(find);
  // The cast must come before the shift, or the high half would be lost. High 1 and low 0 make
  // 4294967296 bytes, shown as 4194304 KB.
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  Item->Details.push_back(FormatShellFileSize(size));
  Item->Details.push_back(TypeNameOfFile(path));
  Item->Details.push_back(SystemAnsiToWide(DateTimeToStr(FileTimeToDateTime(data.ftLastWriteTime))));
  (void)Window;
}
