#pragma once
// Test support of the shell browser: temp folders, hidden owner windows that
// record the private messages, a forwarding shell folder with switchable
// failures, and a producer for tests.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "Controls.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"
#include "uiShellItemProducer.h"
#include "uiShellItemsInfoGatherer.h"
#include "platform/os/testsupport/WaitUntil.h"

// A folder under the system's temp folder, removed with its contents. Named
// after the process and a serial, or Name where a picture shows the path: a
// picture must come out the same in every run.
class TTempFolder {
 public:
  explicit TTempFolder(const std::wstring& Name = {});
  ~TTempFolder();
  const std::wstring& Path() const { return FPath; }
  std::wstring Sub(const std::wstring& Name) const { return FPath + L"\\" + Name; }
  void MakeFolder(const std::wstring& Name) const;
  void MakeFile(const std::wstring& Name, size_t Bytes = 0, DWORD Attributes = FILE_ATTRIBUTE_NORMAL) const;
  // Sets the folder's write time far back, so that its id made now differs in
  // bytes from one made after its next change.
  void AgeFolder() const;

 private:
  std::wstring FPath;
};

// The absolute list of a path; the caller frees it.
PItemIDList ParsePath(const std::wstring& Path);
// The folder of a path and its absolute list.
void BindPath(const std::wstring& Path, TuiComPtr<IShellFolder>& Folder, TItemIdListHolder& List);
// The desktop folder.
TuiComPtr<IShellFolder> Desktop();

// Runs the thread's messages until Done answers true or TimeoutMs passed.
bool PumpUntil(const std::function<bool()>& Done, DWORD TimeoutMs = GenerousWaitMs);

struct TRecordedMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
};

// A hidden window control that records the shell views' private messages.
class TRecordingControl : public TWinControl {
 public:
  TRecordingControl();
  ~TRecordingControl() override;
  void WndProc(TMessage& Message) override;
  std::vector<TRecordedMessage> Messages;
  std::function<void(TMessage&)> OnShellMessage;
  std::vector<TRecordedMessage> Of(UINT Msg) const;

 private:
  HWND FHost;
};

// A folder that forwards to another and can fail or hide interfaces.
class TForwardingShellFolder : public IShellFolder {
 public:
  explicit TForwardingShellFolder(IShellFolder* Inner);
  virtual ~TForwardingShellFolder();

  bool FailAttributes = false;
  bool FailEnumeration = false;
  // Refuses IShellFolder2 and IShellDetails.
  bool HideDetails = false;
  // What GetUIObjectOf answers for IContextMenu (with a reference of its own).
  IUnknown* ContextMenu = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefCount; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override;
  HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList**) override;
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override;
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override;
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override;
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void**) override;
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override;
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void**) override;
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, STRRET*) override;
  HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override;

 private:
  std::atomic<ULONG> FRefCount{1};
  IShellFolder* FInner;
};

// A producer with a gatherer of its own choosing.
class TTestProducer : public TuiCustomItemProducer {
 public:
  explicit TTestProducer(TWinControl* AOwner, TuiShellItemsInfoGatherer* AGatherer = nullptr)
      : TuiCustomItemProducer(AOwner), Gatherer(AGatherer) {}
  ~TTestProducer() override { ClearItems(); }

  bool CanRequestInfo() override { return RequestInfo; }
  DWORD GetEnumFlags() override { return EnumFlags; }
  TuiShellItemsInfoGatherer* GetGatherer() override { return Gatherer; }
  bool WantsInfoTips() override { return true; }
  void FetchItemDetails(TuiShellItemInfo* Item) override;
  void NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) override;

  std::vector<WideString> Names();
  std::vector<Integer> Processed();

  TuiShellItemsInfoGatherer* Gatherer;
  bool RequestInfo = false;
  DWORD EnumFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  // Runs on the worker for every request (may throw or block).
  std::function<void(TuiShellItemInfo*)> OnFetchDetails;

 private:
  std::mutex FLock;
  std::vector<Integer> FProcessed;
};
