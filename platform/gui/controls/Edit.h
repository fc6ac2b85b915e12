#pragma once
// The system single-line edit: read-only, maximum length, password
// character, 3-D or flat border, its own background colour and a change event.
#include "Controls.h"

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  // Data-aware edits answer their data link's state.
  virtual bool GetReadOnly() const { return FReadOnly; }
  virtual void SetReadOnly(bool Value);
  // 0: no limit.
  Integer GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer Value);
  // 0: the text is shown as typed.
  char GetPasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value);
  // The sunken 3-D border; off gives a flat single-line border.
  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool GetModified();
  void SetModified(bool Value);
  Integer GetSelStart();
  void SetSelStart(Integer Value);
  Integer GetSelLength();
  void SetSelLength(Integer Value);
  void SelectAll();
  void Clear() { SetText(String()); }
  String GetSelText();
  // Replaces the selection.
  void SetSelText(const String& Value);
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  bool GetAutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  TEditCharCase GetCharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  bool GetOEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool Value);

  TNotifyEvent OnChange;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Change();

 private:
  bool FReadOnly = false;
  bool FCtl3D = true;
  Integer FMaxLength = 0;
  char FPasswordChar = 0;
  bool FModified = false;
  bool FAutoSelect = true;
  TEditCharCase FCharCase = ecNormal;
  bool FHideSelection = true;
  bool FOEMConvert = false;
  // The selection a window rebuild puts back.
  DWORD FSavedSelStart = 0;
  DWORD FSavedSelEnd = 0;
  bool FCreating = false;
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};
