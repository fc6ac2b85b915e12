#pragma once
// Hands a list of files to the shell's file operation: copy, delete, or
// delete to the recycle bin.
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"

class TShellFileOp : public TComponent {
 public:
  explicit TShellFileOp(TComponent* AOwner);
  ~TShellFileOp() override;

  bool GetFilesOnly() const { return FFilesOnly; }
  void SetFilesOnly(bool Value) { FFilesOnly = Value; }
  bool GetNoConfirmation() const { return FNoConfirmation; }
  void SetNoConfirmation(bool Value) { FNoConfirmation = Value; }
  bool GetAutoMakeDir() const { return FAutoMakeDir; }
  void SetAutoMakeDir(bool Value) { FAutoMakeDir = Value; }
  bool GetRenameOnCollision() const { return FRenameOnCollision; }
  void SetRenameOnCollision(bool Value) { FRenameOnCollision = Value; }
  bool GetAnimate() const { return FAnimate; }
  void SetAnimate(bool Value) { FAnimate = Value; }
  const String& GetProgressTitle() const { return FProgressTitle; }
  void SetProgressTitle(const String& Value) { FProgressTitle = Value; }
  // The window that owns the shell's dialogs (none by default).
  void* GetOwnerWindow() const { return FOwnerWindow; }
  void SetOwnerWindow(void* Value) { FOwnerWindow = Value; }

  void AddFiles(TStrings* Files);
  bool CopyTo(const String& Destination);
  bool Delete();
  bool Recycle();
  // Operation is the shell's code (FO_COPY, FO_DELETE). True only when the
  // shell did everything; the list is emptied afterwards.
  bool Execute(Cardinal Operation);

  // The shell flags Execute would pass for Operation.
  Cardinal OperationFlags(Cardinal Operation) const;
  // The source names as Execute passes them: each ended by a NUL, the whole
  // by a second one.
  String SourceBuffer() const;
  const TStringList& Files() const { return *FFiles; }

 private:
  bool FFilesOnly = false;
  bool FNoConfirmation = false;
  bool FAutoMakeDir = false;
  bool FRenameOnCollision = false;
  bool FAnimate = false;
  String FProgressTitle;
  std::unique_ptr<TStringList> FFiles;
  String FDestination;
  bool FAllowUndo = false;
  void* FOwnerWindow = nullptr;
};
