#pragma once
// The mask editor's modes: what a mask decides about keys, caret, display and
// stored value. They reach their editor and properties only through the two
// interfaces below, so they run without a window as well.
#include <memory>

#include "platform/rtl/Types.h"
#include "uiEditErrors.h"
#include "uiRegExpr.h"
#include "uiStandardMask.h"

enum TuiEditMaskKind : Byte { emkStandard = 0, emkRegExpr = 1, emkRegExprEx = 2 };

// Key codes the modes send to their editor.
inline constexpr Word MaskEditKeyLeft = 37;
inline constexpr Word MaskEditKeyDelete = 46;
inline constexpr char MaskEditCharBackspace = 8;

// The settings a mode reads; the mask edit properties provide them.
class IuiMaskEditModeProperties {
 public:
  virtual ~IuiMaskEditModeProperties() = default;
  // 0 normal, 1 upper, 2 lower.
  virtual Byte GetModeCharCase() const = 0;
  virtual Byte GetModeEchoMode() const = 0;
  virtual bool GetCaseInsensitive() const = 0;
  virtual bool GetIgnoreMaskBlank() const = 0;
  virtual bool GetBeepOnError() const = 0;
};

// What a mode needs of its editor and the editor's inner edit.
class IuiMaskEditModeEditor {
 public:
  virtual ~IuiMaskEditModeEditor() = default;
  virtual bool LacksInnerEdit() const = 0;
  virtual bool HasWindow() const = 0;
  virtual bool IsMasked() const = 0;
  // The inner edit's display text and selection.
  virtual String GetDisplayText() const = 0;
  virtual Integer GetSelStart() const = 0;
  virtual Integer GetSelLength() const = 0;
  virtual Integer GetCaretIndex() const = 0;
  virtual void SetSelStartGuarded(Integer Value) = 0;
  virtual void SetSelLengthGuarded(Integer Value) = 0;
  virtual void PutValueIntoInnerEdit(const String& Text) = 0;
  // Writes a new display text back through the data binding.
  virtual void WriteDisplayText(const String& Text) = 0;
  virtual void SetEditValueByUser(const String& Text) = 0;
  // The base synchronization: the modified inner text, or the edit value prepared for display.
  virtual bool IsValueModified() const = 0;
  virtual String GetInnerText() const = 0;
  virtual String GetPreparedEditValue() const = 0;
  // Native processing of a key or character, without the mask logic.
  virtual void SendKeyToSelf(Word Key) = 0;
  virtual void SendCharToSelf(char C) = 0;
  virtual bool GetShiftFlag() const = 0;
  virtual void SetShiftFlag(bool Value) = 0;
  virtual bool AcceptsCharAt(char& C, Integer Position) = 0;
  virtual void Beep() = 0;
};

class TuiMaskEditCustomMode : public TObject {
 public:
  TuiMaskEditCustomMode(IuiMaskEditModeEditor* Editor, IuiMaskEditModeProperties* Properties);

  virtual TuiEditMaskKind ModeKind() const { return emkStandard; }
  virtual void AfterPasteText() = 0;
  virtual void ApplyMask(const String& Mask) = 0;
  virtual String GetEmptyValueText() = 0;
  virtual void FormatDisplayText(const String& Text, bool TextHasLiterals, String& Result) = 0;
  virtual void PrepareSelectAll() = 0;
  virtual bool IsCaretAtFirstPosition() = 0;
  virtual bool IsCaretAtEnd() = 0;
  virtual bool IsValueComplete(const String& Text) = 0;
  virtual void HandleSelectionChange() = 0;
  virtual void BeforePasteText() = 0;
  virtual bool HandleBackspace() = 0;
  virtual bool HandleDelete() = 0;
  virtual bool HandleEnd() = 0;
  virtual bool HandleHome() = 0;
  virtual bool HandleLeft() = 0;
  virtual bool HandleRight() = 0;
  virtual bool HandleChar(char& C) = 0;
  virtual void SetModeText(const String& Text) = 0;
  virtual void SynchronizeText();
  virtual void InitEditValue() = 0;
  virtual void GetValueText(const String& Text, bool TextHasLiterals, String& Result) = 0;

  IuiMaskEditModeProperties* ModeProperties() const { return FProperties; }
  bool IsAttached() const { return FEditor && !FEditor->LacksInnerEdit(); }
  void SignalError();

  IuiMaskEditModeEditor* GetEditor() const { return FEditor; }
  const String& GetMask() const { return FMask; }
  Byte GetRecordedCharCase() const { return FCharCase; }
  void SetRecordedCharCase(Byte Value) { FCharCase = Value; }
  Byte GetRecordedEchoMode() const { return FEchoMode; }
  void SetRecordedEchoMode(Byte Value) { FEchoMode = Value; }
  Integer GetPastedTextLength() const { return FPastedTextLength; }
  void SetPastedTextLength(Integer Value) { FPastedTextLength = Value; }

 protected:
  Byte FCharCase = 0;
  Byte FEchoMode = 0;
  String FMask;
  IuiMaskEditModeProperties* FProperties;
  Integer FPastedTextLength = 0;
  IuiMaskEditModeEditor* FEditor;
  bool FNeedInitialValue = false;
};

class TuiMaskEditStandardMode : public TuiMaskEditCustomMode {
 public:
  using TuiMaskEditCustomMode::TuiMaskEditCustomMode;

  TuiEditMaskKind ModeKind() const override { return emkStandard; }
  void AfterPasteText() override;
  void ApplyMask(const String& Mask) override;
  String GetEmptyValueText() override { return FStandardMask.GetEmptyValue(); }
  void FormatDisplayText(const String& Text, bool TextHasLiterals, String& Result) override;
  void PrepareSelectAll() override {}
  bool IsCaretAtFirstPosition() override;
  bool IsCaretAtEnd() override;
  bool IsValueComplete(const String& Text) override;
  void HandleSelectionChange() override;
  void BeforePasteText() override;
  bool HandleBackspace() override;
  bool HandleDelete() override;
  bool HandleEnd() override;
  bool HandleHome() override;
  bool HandleLeft() override;
  bool HandleRight() override;
  bool HandleChar(char& C) override;
  void SetModeText(const String& Text) override;
  void SynchronizeText() override;
  void InitEditValue() override;
  void GetValueText(const String& Text, bool TextHasLiterals, String& Result) override;
  virtual char GetBlankChar() const { return FStandardMask.BlankChar; }

  TuiStandardMask& GetStandardMask() { return FStandardMask; }

 private:
  // Puts the caret on Position with the one character there highlighted.
  void SetCaret(Integer Position);
  bool IsLiteralAt(Integer Position) const;

  TuiStandardMask FStandardMask;
  Integer FSavedSelStart = 0;
};

class TuiMaskEditRegExprMode : public TuiMaskEditCustomMode {
 public:
  TuiMaskEditRegExprMode(IuiMaskEditModeEditor* Editor, IuiMaskEditModeProperties* Properties);

  TuiEditMaskKind ModeKind() const override { return emkRegExpr; }
  void AfterPasteText() override {}
  void ApplyMask(const String& Mask) override;
  String GetEmptyValueText() override { return String(); }
  void FormatDisplayText(const String& Text, bool TextHasLiterals, String& Result) override;
  void PrepareSelectAll() override;
  bool IsCaretAtFirstPosition() override;
  bool IsCaretAtEnd() override;
  bool IsValueComplete(const String& Text) override;
  void HandleSelectionChange() override { FResync = true; }
  void BeforePasteText() override {}
  bool HandleBackspace() override;
  bool HandleDelete() override;
  bool HandleEnd() override;
  bool HandleHome() override;
  bool HandleLeft() override;
  bool HandleRight() override;
  bool HandleChar(char& C) override;
  void SetModeText(const String& Text) override;
  void SynchronizeText() override;
  void InitEditValue() override {}
  void GetValueText(const String& Text, bool TextHasLiterals, String& Result) override { Result = Text; }
  virtual void TakeSelection();
  virtual void PutSelectionBack();

  // Takes the properties' case setting into the expression.
  void UpdateCaseInsensitive();
  TuiRegExpr* GetRegExpr() const { return FRegExpr.get(); }
  const String& GetHead() const { return FHead; }
  const String& GetTail() const { return FTail; }

 protected:
  void Resync();
  bool TailFits();
  void DropTail();
  void MoveOneBack();
  void MoveOneForward();
  bool CompileCopy(TuiRegExpr& Expr);
  // Ends a key: the taken selection goes, a refusal is signalled.
  bool Finish(bool Result);

  bool FSelectionSide = false;
  String FHead;
  std::unique_ptr<TuiRegExpr> FRegExpr;
  String FTakenSelection;
  String FTail;
  bool FResync = false;
};

class TuiMaskEditRegExprExMode : public TuiMaskEditRegExprMode {
 public:
  TuiMaskEditRegExprExMode(IuiMaskEditModeEditor* Editor, IuiMaskEditModeProperties* Properties);

  TuiEditMaskKind ModeKind() const override { return emkRegExprEx; }
  void ApplyMask(const String& Mask) override;
  String GetEmptyValueText() override;
  void FormatDisplayText(const String& Text, bool TextHasLiterals, String& Result) override;
  void PrepareSelectAll() override;
  bool IsValueComplete(const String& Text) override;
  void BeforePasteText() override { ResyncEx(); }
  void AfterPasteText() override {}
  bool HandleBackspace() override;
  bool HandleDelete() override;
  bool HandleEnd() override;
  bool HandleHome() override;
  bool HandleLeft() override;
  bool HandleRight() override;
  bool HandleChar(char& C) override;
  void SetModeText(const String& Text) override;
  void InitEditValue() override;
  void TakeSelection() override;
  void PutSelectionBack() override;

 private:
  void ResetAdded();
  void ResyncEx();
  void MoveForward();
  void MoveBack();
  void ReinsertForced();
  void Refit();
  // A second expression of the same source; False when it cannot compile.
  bool PrepareProbe(TuiRegExpr& Probe);
  // The forced prefix (taken by switching auto-complete off and on).
  String ForcedPrefix();
  // With a selection from 0 over a forced prefix: the selection shrinks to after it.
  bool ReduceSelectionPastPrefix();

  String FProbeText;
  Integer FRemovedCount = 0;
  String FAddedText;
};
