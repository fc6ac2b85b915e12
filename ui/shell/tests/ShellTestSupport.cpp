/*
 * Builds real folders and files under the temp path, resolves them to shell folders and id lists,
 * and stands in for the window, folder and producer that shell code talks to. A test makes its
 * tree through one temp folder object, whose destructor deletes it again, and turns paths into id
 * lists through the desktop folder. Results come back as posted messages, so a test has to run
 * PumpUntil on the window's thread before it looks at them. The producer's list of processed
 * indexes is shared with the worker, so it is read and written under a mutex.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Works depth first, since RemoveDirectoryW refuses a folder that still holds anything. Results
// are ignored, so a path that does not exist passes through without effect.
void RemoveTree(const std::wstring& Path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((Path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // The wildcard returns these two as well; following them would recurse into this folder
      // again or climb into its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring full = Path + L"\\" + name;
      // A read-only file cannot be deleted, so the attributes are cleared first. The test below
      // uses those the search captured, which this call does not change.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(full);
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(Path.c_str());
}

}  // namespace

TTempFolder::TTempFolder(const std::wstring& Name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  // Shared by the whole process, so two unnamed folders alive at once differ: in process 1234 they
  // are uishell1234_1 and uishell1234_2.
  static std::atomic<int> serial{0};
  const std::wstring name =
      Name.empty() ? L"uishell" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++serial) : Name;
  FPath = std::wstring(base) + name;
  // A run that was killed leaves its folder behind, and a fixed Name would meet it again. Clearing
  // first makes the tree start empty.
  RemoveTree(FPath);
  CreateDirectoryW(FPath.c_str(), nullptr);
}

TTempFolder::~TTempFolder() { RemoveTree(FPath); }

void TTempFolder::MakeFolder(const std::wstring& Name) const { CreateDirectoryW(Sub(Name).c_str(), nullptr); }

void TTempFolder::MakeFile(const std::wstring& Name, size_t Bytes, DWORD Attributes) const {
  HANDLE file = CreateFileW(Sub(Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The ASSERT macros leave just this function, so the calling test runs on after a failure here.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string bytes(Bytes, 'x');
  DWORD written = 0;
  if (Bytes) WriteFile(file, bytes.data(), static_cast<DWORD>(Bytes), &written, nullptr);
  CloseHandle(file);
  if (Attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesW(Sub(Name).c_str(), Attributes);
}

void TTempFolder::AgeFolder() const {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE folder = CreateFileW(FPath.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  // The low half comes first, then the high half; together they give a time in the year 2000.
  const FILETIME old{0x12345678u, 0x01c00000u};
  EXPECT_TRUE(SetFileTime(folder, nullptr, nullptr, &old));
  CloseHandle(folder);
}

TuiComPtr<IShellFolder> Desktop() {
  TuiComPtr<IShellFolder> desktop;
  GetDesktopShellFolder(desktop);
  return desktop;
}

PItemIDList ParsePath(const std::wstring& Path) {
  std::wstring text = Path;
  // The list is absolute because the desktop is the root of the shell namespace. A path that does
  // not parse gives null.
  PIDLIST_RELATIVE list = nullptr;
  if (FAILED(Desktop()->ParseDisplayName(nullptr, nullptr, text.data(), nullptr, &list, nullptr))) return nullptr;
  return list;
}

// Answers through its parameters because the ASSERT macros need a function that returns void.
void BindPath(const std::wstring& Path, TuiComPtr<IShellFolder>& Folder, TItemIdListHolder& List) {
  List.Reset(ParsePath(Path));
  ASSERT_NE(List.Get(), nullptr);
  ASSERT_HRESULT_SUCCEEDED(Desktop()->BindToObject(List.Get(), nullptr, IID_IShellFolder, Folder.PutVoid()));
}

// Done is asked after the queue is empty, and at least once even with a timeout of 0. A Done that
// stays false turns the call into a plain wait of TimeoutMs.
bool PumpUntil(const std::function<bool()>& Done, DWORD TimeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (Done()) return true;
    // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it is
    // still 32.
    if (GetTickCount() - start > TimeoutMs) return false;
    // Wakes after 10 ms even without a message, so a condition that another thread fulfils
    // silently is noticed too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

TRecordingControl::TRecordingControl() : TWinControl(nullptr) {
  FHost = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetParentWindow(FHost);
  HandleNeeded();
}

TRecordingControl::~TRecordingControl() {
  // The control's window goes first, since destroying a parent window destroys its children with
  // it.
  DestroyHandle();
  DestroyWindow(FHost);
}

void TRecordingControl::WndProc(TMessage& Message) {
  if (Message.Msg >= UI_SHELL_ITEMS_READY && Message.Msg <= UI_SHELL_CHANGE_NOTIFY) {
    // Recorded before the callback runs, so the callback already finds its own message in
    // Messages. Messages in this range do not reach the base class.
    Messages.push_back({Message.Msg, Message.WParam, Message.LParam});
    if (OnShellMessage) OnShellMessage(Message);
    return;
  }
  TWinControl::WndProc(Message);
}

std::vector<TRecordedMessage> TRecordingControl::Of(UINT Msg) const {
  std::vector<TRecordedMessage> result;
  for (const auto& m : Messages)
    if (m.Msg == Msg) result.push_back(m);
  return result;
}

TForwardingShellFolder::TForwardingShellFolder(IShellFolder* Inner) : FInner(Inner) { FInner->AddRef(); }

TForwardingShellFolder::~TForwardingShellFolder() {
  // Gives back one reference, so whoever sets ContextMenu must hand one over.
  if (ContextMenu) ContextMenu->Release();
  FInner->Release();
}

ULONG STDMETHODCALLTYPE TForwardingShellFolder::Release() {
  // Kept in a local because the member is gone after the delete.
  const ULONG count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

HRESULT STDMETHODCALLTYPE TForwardingShellFolder::QueryInterface(REFIID IID, void** Object) {
  *Object = nullptr;
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IShellFolder)) {
    *Object = static_cast<IShellFolder*>(this);
    AddRef();
    return S_OK;
  }
  if (HideDetails && (IsEqualIID(IID, IID_IShellFolder2) || IsEqualIID(IID, IID_IShellDetails))) return E_NOINTERFACE;
  // Other interfaces of the real folder are not ours to hand out.
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TForwardingShellFolder::ParseDisplayName(HWND W, IBindCtx* B, LPWSTR N, ULONG* E,
                                                                   PIDLIST_RELATIVE* L, ULONG* A) {
  return FInner->ParseDisplayName(W, B, N, E, L, A);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::EnumObjects(HWND W, SHCONTF F, IEnumIDList** E) {
  if (FailEnumeration) {
    *E = nullptr;
    return E_FAIL;
  }
  return FInner->EnumObjects(W, F, E);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::BindToObject(PCUIDLIST_RELATIVE L, IBindCtx* B, REFIID I, void** O) {
  // A subfolder bound here is the inner folder's own object, so the failure switches do not reach
  // it.
  return FInner->BindToObject(L, B, I, O);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::BindToStorage(PCUIDLIST_RELATIVE L, IBindCtx* B, REFIID I, void** O) {
  return FInner->BindToStorage(L, B, I, O);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::CompareIDs(LPARAM P, PCUIDLIST_RELATIVE A, PCUIDLIST_RELATIVE B) {
  return FInner->CompareIDs(P, A, B);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::CreateViewObject(HWND W, REFIID I, void** O) {
  *O = nullptr;
  if (HideDetails && IsEqualIID(I, IID_IShellDetails)) return E_NOINTERFACE;
  return FInner->CreateViewObject(W, I, O);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::GetAttributesOf(UINT N, PCUITEMID_CHILD_ARRAY L, SFGAOF* A) {
  if (FailAttributes) return E_FAIL;
  return FInner->GetAttributesOf(N, L, A);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::GetUIObjectOf(HWND W, UINT N, PCUITEMID_CHILD_ARRAY L, REFIID I,
                                                                UINT* R, void** O) {
  *O = nullptr;
  if (HideDetails && IsEqualIID(I, IID_IShellDetails)) return E_NOINTERFACE;
  // The query adds a reference for the caller, so the one held here stays until the destructor.
  if (ContextMenu && IsEqualIID(I, IID_IContextMenu)) return ContextMenu->QueryInterface(I, O);
  return FInner->GetUIObjectOf(W, N, L, I, R, O);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::GetDisplayNameOf(PCUITEMID_CHILD L, SHGDNF F, STRRET* N) {
  return FInner->GetDisplayNameOf(L, F, N);
}
HRESULT STDMETHODCALLTYPE TForwardingShellFolder::SetNameOf(HWND W, PCUITEMID_CHILD L, LPCWSTR N, SHGDNF F,
                                                            PITEMID_CHILD* O) {
  return FInner->SetNameOf(W, L, N, F, O);
}

void TTestProducer::FetchItemDetails(TuiShellItemInfo* Item) {
  if (OnFetchDetails) OnFetchDetails(Item);
}

void TTestProducer::NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) {
  {
    // The lock ends before the post, and posting does not wait for the owner's thread, so neither
    // can hold up the other.
    std::lock_guard<std::mutex> lock(FLock);
    FProcessed.push_back(Request.ItemIndex);
  }
  if (GetOwner() && GetOwner()->HandleAllocated())
    PostMessageW(GetOwner()->GetHandle(), UI_SHELL_ITEM_INFO_READY, static_cast<WPARAM>(Request.ItemIndex), 0);
}

std::vector<WideString> TTestProducer::Names() {
  LockItemsForRead();
  std::vector<WideString> names;
  for (Integer i = 0; i < GetItemCount(); ++i) names.push_back(GetItem(i)->Name);
  UnlockItemsForRead();
  return names;
}

std::vector<Integer> TTestProducer::Processed() {
  std::lock_guard<std::mutex> lock(FLock);
  // The copy is made while the lock is still held.
  return FProcessed;
}
