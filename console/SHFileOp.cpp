/*
 * Collects file names, turns them into the double-NUL-ended list the shell wants and runs one
 * shell operation on them. AddFiles may be called several times first. CopyTo, Delete and Recycle
 * then each set the field their operation needs and go through Execute, which builds the flags and
 * buffers and returns false at once when no names were added.
 */
#include "console/SHFileOp.h"
#include "platform/rtl/ScopeExit.h"

#include <windows.h>
#include <shellapi.h>

TShellFileOp::TShellFileOp(TComponent* AOwner) : TComponent(AOwner), FFiles(std::make_unique<TStringList>()) {
  // dupIgnore works only on a sorted list; together they let a name added twice be handled once.
  FFiles->SetSorted(true);
  FFiles->SetDuplicates(dupIgnore);
}

TShellFileOp::~TShellFileOp() = default;

void TShellFileOp::AddFiles(TStrings* Files) {
  if (!Files) return;
  for (Integer i = 0; i < Files->Count(); ++i) FFiles->Add(Files->Get(i));
}

bool TShellFileOp::CopyTo(const String& Destination) {
  FDestination = Destination;
  return Execute(FO_COPY);
}

bool TShellFileOp::Delete() {
  FAllowUndo = false;
  return Execute(FO_DELETE);
}

bool TShellFileOp::Recycle() {
  FAllowUndo = true;
  return Execute(FO_DELETE);
}

Cardinal TShellFileOp::OperationFlags(Cardinal Operation) const {
  Cardinal flags = 0;
  if (FFilesOnly) flags |= FOF_FILESONLY;
  if (FNoConfirmation) flags |= FOF_NOCONFIRMATION;
  if (Operation == FO_COPY) {
    if (FAutoMakeDir) flags |= FOF_NOCONFIRMMKDIR;
    if (FRenameOnCollision) flags |= FOF_RENAMEONCOLLISION;
  }
  if (!FAnimate) flags |= FOF_SILENT;
  if (!FProgressTitle.empty()) flags |= FOF_SIMPLEPROGRESS;
  if (FAllowUndo) flags |= FOF_ALLOWUNDO;
  return flags;
}

String TShellFileOp::SourceBuffer() const {
  String source;
  for (Integer i = 0; i < FFiles->Count(); ++i) {
    source += FFiles->Get(i);
    source += '\0';
  }
  // Ends the list: "a" and "b" give a, NUL, b, NUL, NUL.
  source += '\0';
  return source;
}

bool TShellFileOp::Execute(Cardinal Operation) {
  if (FFiles->Count() == 0) return false;
  String source = SourceBuffer();
  // The destination is a list of its own: NUL ended, then a second NUL.
  String destination = FDestination + '\0' + '\0';
  SHFILEOPSTRUCTA op{};
  op.hwnd = static_cast<HWND>(FOwnerWindow);
  op.wFunc = Operation;
  op.pFrom = source.c_str();
  op.pTo = Operation == FO_COPY ? destination.c_str() : nullptr;
  op.fFlags = static_cast<FILEOP_FLAGS>(OperationFlags(Operation));
  op.lpszProgressTitle = FProgressTitle.empty() ? nullptr : FProgressTitle.c_str();
  // Clears the names whatever the outcome, so that the next batch does not repeat them.
  TScopeExit clearFiles([this] { FFiles->Clear(); });
  return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}
