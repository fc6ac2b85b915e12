/*
 * Decides how keys, pastes and stored values behave under an input mask, for a fixed-position mask
 * and for two kinds of regular expression. A key handler that returns true leaves the key to the
 * native edit; false means the mode has dealt with it. The fixed mask overwrites characters in
 * place and keeps one character highlighted. The expression modes split the display text at the
 * caret into FHead and FTail, and FRegExpr must always stand just after FHead. A selection change
 * from outside only sets FResync, so the key handlers resynchronize before they use the split. The
 * completing mode adds forced characters, so one step of its expression can cover several
 * characters of text.
 */
#include "uiMaskEditModes.h"

#include <algorithm>

#include "platform/rtl/Assert.h"
#include "gxCore.h"
#include "uiEditConsts.h"

namespace {

constexpr Word KeyRight = 39;

bool IsBlankText(const String& S) {
  return std::all_of(S.begin(), S.end(), [](char C) { return C == ' ' || C == 0 || C == 9 || C == 10 || C == 12 || C == 13; });
}

}  // namespace

// ---------------------------------------------------------------- base

TuiMaskEditCustomMode::TuiMaskEditCustomMode(IuiMaskEditModeEditor* Editor, IuiMaskEditModeProperties* Properties)
    : FProperties(Properties), FEditor(Editor) {
  ZDB_ASSERT(Properties != nullptr);
}

void TuiMaskEditCustomMode::SignalError() {
  if (FEditor && FProperties->GetBeepOnError()) FEditor->Beep();
}

void TuiMaskEditCustomMode::SynchronizeText() {
  if (!IsAttached()) return;
  String Text;
  // Only modified inner text is fitted to the mask here; an unmodified value already comes
  // prepared for display.
  if (FEditor->IsValueModified())
    FormatDisplayText(FEditor->GetInnerText(), true, Text);
  else
    Text = FEditor->GetPreparedEditValue();
  FEditor->PutValueIntoInnerEdit(Text);
}

// ---------------------------------------------------------------- classic mode

bool TuiMaskEditStandardMode::IsLiteralAt(Integer Position) const {
  return Position >= 0 && Position < FStandardMask.ItemCount() && FStandardMask.IsLiteral(Position);
}

void TuiMaskEditStandardMode::SetCaret(Integer Position) {
  FEditor->SetSelStartGuarded(Position);
  const Integer Length = static_cast<Integer>(FEditor->GetDisplayText().size());
  // Behind the last character there is nothing to highlight, so the selection is empty there.
  FEditor->SetSelLengthGuarded(Position < Length ? 1 : 0);
}

void TuiMaskEditStandardMode::ApplyMask(const String& Mask) {
  FMask = Mask;
  if (IsBlankText(Mask)) {
    FStandardMask.ClearMask();
    return;
  }
  FStandardMask.SetMaskText(Mask);
  // Without an inner edit the empty value can't be shown yet, so it is left for InitEditValue.
  FNeedInitialValue = !IsAttached();
}

void TuiMaskEditStandardMode::FormatDisplayText(const String& Text, bool TextHasLiterals, String& Result) {
  Result = Text;
  FStandardMask.FitText(Result, true, TextHasLiterals);
}

void TuiMaskEditStandardMode::GetValueText(const String& Text, bool TextHasLiterals, String& Result) {
  Result = Text;
  // Without mask items the text is stored unchanged.
  if (FStandardMask.ItemCount() == 0) return;
  FStandardMask.FitText(Result, FProperties->GetModeCharCase() == 0, TextHasLiterals);
  FStandardMask.ExtractValue(Result);
}

// Leading literals belong to the first position: with two of them, a selection start of 0, 1 or 2
// qualifies. A selection of two or more characters also needs the caret at its left end.
bool TuiMaskEditStandardMode::IsCaretAtFirstPosition() {
  Integer Literals = 0;
  while (Literals < FStandardMask.ItemCount() && FStandardMask.IsLiteral(Literals)) ++Literals;
  const Integer SelStart = FEditor->GetSelStart();
  return Literals >= SelStart && (FEditor->GetSelLength() < 2 || FEditor->GetCaretIndex() == SelStart);
}

bool TuiMaskEditStandardMode::IsCaretAtEnd() {
  return FEditor->GetSelStart() == static_cast<Integer>(FEditor->GetDisplayText().size());
}

bool TuiMaskEditStandardMode::IsValueComplete(const String& Text) {
  String Copy = Text;
  if (FStandardMask.IsTextValid(Copy)) return true;
  // When blanks are ignored, an untouched mask also counts as complete, so the text is compared
  // with what an empty value displays.
  if (!FProperties->GetIgnoreMaskBlank()) return false;
  String Empty;
  FormatDisplayText(String(), false, Empty);
  return Text == Empty;
}

void TuiMaskEditStandardMode::HandleSelectionChange() {
  if (FEditor && FEditor->HasWindow() && FEditor->IsMasked() && FEditor->GetSelLength() == 0)
    FEditor->SetSelLengthGuarded(1);
}

// Selects as many characters as will be pasted, so that the paste overwrites them instead of
// shifting the rest off their mask positions. FPastedTextLength must be set before this, and the
// start is kept for AfterPasteText.
void TuiMaskEditStandardMode::BeforePasteText() {
  FSavedSelStart = FEditor->GetSelStart();
  FEditor->SetSelStartGuarded(FSavedSelStart);
  FEditor->SetSelLengthGuarded(FPastedTextLength);
}

void TuiMaskEditStandardMode::AfterPasteText() {
  const Integer Length = static_cast<Integer>(FEditor->GetDisplayText().size());
  // A paste of 3 at position 4 puts the caret on 7, but no further than the last character; an
  // empty text gives 0.
  const Integer Caret = std::max<Integer>(0, std::min(FSavedSelStart + FPastedTextLength, Length - 1));
  SetCaret(Caret);
  if (IsLiteralAt(Caret)) {
    // With the Shift flag set, HandleRight would leave the caret on the literal.
    FEditor->SetShiftFlag(false);
    HandleRight();
  }
}

// The argument is ignored: the text is loaded again from the editor.
void TuiMaskEditStandardMode::SetModeText(const String&) {
  TuiMaskEditCustomMode::SynchronizeText();
  HandleSelectionChange();
}

void TuiMaskEditStandardMode::SynchronizeText() {
  TuiMaskEditCustomMode::SynchronizeText();
  HandleSelectionChange();
}

void TuiMaskEditStandardMode::InitEditValue() {
  if (!FNeedInitialValue) return;
  FEditor->SetEditValueByUser(GetEmptyValueText());
  FNeedInitialValue = false;
}

// With at most one character highlighted, the caret first moves to the previous editable position
// and that one is blanked; a longer selection is blanked where it is.
bool TuiMaskEditStandardMode::HandleBackspace() {
  if (FEditor->GetSelLength() <= 1) HandleLeft();
  HandleDelete();
  return false;
}

bool TuiMaskEditStandardMode::HandleDelete() {
  String Text = FEditor->GetDisplayText();
  const Integer SelStart = FEditor->GetSelStart();
  // The highlighted character counts as selected when nothing is.
  const Integer SelEnd = std::min<Integer>(SelStart + std::max<Integer>(FEditor->GetSelLength(), 1),
                                           static_cast<Integer>(Text.size()));
  // Deleting never shortens the text: editable positions get the blank character and literals
  // stay, so every character keeps its mask position.
  for (Integer i = SelStart; i < SelEnd; ++i)
    if (!IsLiteralAt(i) && i < FStandardMask.ItemCount()) Text[static_cast<size_t>(i)] = GetBlankChar();
  FEditor->PutValueIntoInnerEdit(Text);
  SetCaret(SelStart);
  return false;
}

bool TuiMaskEditStandardMode::HandleHome() {
  if (FEditor->GetShiftFlag()) return true;
  SetCaret(0);
  if (IsLiteralAt(0)) HandleRight();
  return false;
}

bool TuiMaskEditStandardMode::HandleEnd() {
  if (FEditor->GetShiftFlag()) return true;
  SetCaret(static_cast<Integer>(FEditor->GetDisplayText().size()));
  return false;
}

bool TuiMaskEditStandardMode::HandleLeft() {
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  const Integer Length = static_cast<Integer>(FEditor->GetDisplayText().size());
  if (FEditor->GetShiftFlag()) {
    // The single highlight is reopened from its right edge, so that a selection growing to the
    // left can include the highlighted character.
    if (SelLength == 1) {
      FEditor->SetSelStartGuarded(SelStart + 1);
      FEditor->SetSelLengthGuarded(0);
      FEditor->SendKeyToSelf(MaskEditKeyLeft);
      FEditor->SendKeyToSelf(MaskEditKeyLeft);
    }
    return true;
  }
  // A longer selection collapses to its first editable character. If it holds only literals, the
  // caret goes to the end of the text when the selection reached it, otherwise to the selection
  // start.
  if (SelLength >= 2) {
    Integer Target = -1;
    for (Integer i = SelStart; i < SelStart + SelLength && i < Length; ++i)
      if (!IsLiteralAt(i)) {
        Target = i;
        break;
      }
    if (Target < 0) Target = SelStart + SelLength >= Length ? Length : SelStart;
    SetCaret(Target);
    return false;
  }
  // Literals to the left are jumped over: from 5, with literals at 3 and 4, the caret lands on 2.
  // If only literals precede it, the caret stays.
  Integer Literals = 0;
  while (SelStart - Literals - 1 >= 0 && IsLiteralAt(SelStart - Literals - 1)) ++Literals;
  if (Literals < SelStart) SetCaret(SelStart - Literals - 1);
  return false;
}

bool TuiMaskEditStandardMode::HandleRight() {
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  const Integer Length = static_cast<Integer>(FEditor->GetDisplayText().size());
  if (FEditor->GetShiftFlag()) {
    // The highlight is dropped first, so that the native key starts selecting at this character
    // instead of extending past it.
    if (SelLength == 1 && FEditor->GetCaretIndex() == SelStart) FEditor->SetSelLengthGuarded(0);
    return true;
  }
  if (SelLength >= 2) {
    Integer Target = -1;
    // Mirrors HandleLeft: a selection that touches the end collapses behind the text, any other to
    // its last editable character, or to its start if it holds only literals.
    if (SelStart + SelLength >= Length) {
      Target = Length;
    } else {
      for (Integer i = SelStart + SelLength - 1; i >= SelStart; --i)
        if (!IsLiteralAt(i)) {
          Target = i;
          break;
        }
      if (Target < 0) Target = SelStart;
    }
    SetCaret(Target);
    return false;
  }
  // From 2, with literals at 3 and 4, the caret lands on 5. IsLiteralAt is false past the last
  // mask item, which ends the loop, and the caret may come to rest behind the last character.
  Integer Literals = 0;
  while (IsLiteralAt(SelStart + Literals + 1)) ++Literals;
  if (SelStart + Literals + 1 <= Length) SetCaret(SelStart + Literals + 1);
  return false;
}

bool TuiMaskEditStandardMode::HandleChar(char& C) {
  String Text = FEditor->GetDisplayText();
  const Integer SelStart = FEditor->GetSelStart();
  if (Text.empty() || SelStart >= static_cast<Integer>(Text.size()) || SelStart >= FStandardMask.ItemCount())
    return false;
  // A character typed on a literal goes to the next editable position, after a longer selection is
  // blanked. The retry runs only if the caret has moved, which keeps the recursion from running
  // forever; at the end of the text the check above stops it.
  if (IsLiteralAt(SelStart)) {
    FEditor->SetShiftFlag(false);
    if (FEditor->GetSelLength() > 1) HandleDelete();
    HandleRight();
    if (FEditor->GetSelStart() != SelStart) HandleChar(C);
    return false;
  }
  if (!FStandardMask.ItemAt(SelStart)->Accepts(C)) return false;
  if (!FEditor->AcceptsCharAt(C, SelStart + 1)) return false;
  // The editor receives C by reference and can turn it into 0, which is refused with a signal.
  if (C == 0) {
    SignalError();
    return false;
  }
  if (FEditor->GetSelLength() > 1) {
    HandleDelete();
    // HandleDelete has rewritten the display, so the earlier copy would bring the deleted
    // characters back.
    Text = FEditor->GetDisplayText();
  }
  Text[static_cast<size_t>(SelStart)] = C;
  FEditor->PutValueIntoInnerEdit(Text);
  // Restores the single highlight at the written position, so that HandleRight steps from there
  // and doesn't collapse an old selection.
  SetCaret(SelStart);
  FEditor->SetShiftFlag(false);
  HandleRight();
  return false;
}

// ---------------------------------------------------------------- regular-expression mode

TuiMaskEditRegExprMode::TuiMaskEditRegExprMode(IuiMaskEditModeEditor* Editor, IuiMaskEditModeProperties* Properties)
    : TuiMaskEditCustomMode(Editor, Properties), FRegExpr(std::make_unique<TuiRegExpr>()) {
  UpdateCaseInsensitive();
}

void TuiMaskEditRegExprMode::UpdateCaseInsensitive() { FRegExpr->CaseInsensitive = FProperties->GetCaseInsensitive(); }

void TuiMaskEditRegExprMode::ApplyMask(const String& Mask) {
  FMask = Mask;
  if (IsBlankText(Mask)) return;
  TStringStream Stream(Mask);
  try {
    // All compile errors are gathered, one per line, into a single EuiMaskEditError, so callers
    // have only that type to handle.
    FRegExpr->CompileFromStream(&Stream);
  } catch (const EuiRegExprError& E) {
    String Message = GetResourceStringText(&suiMaskEditRegExprError);
    for (Integer i = 0; i < E.GetErrors()->GetCount(); ++i)
      Message += "\r\n" + E.GetErrors()->GetItem(i)->GetFullMessage();
    throw EuiMaskEditError(Message);
  }
}

// Keeps the characters the expression accepts in turn and drops the others; an uncompiled
// expression gives an empty result. This runs on the live expression, which then no longer stands
// after FHead, so SynchronizeText has to rebuild the split afterwards.
void TuiMaskEditRegExprMode::FormatDisplayText(const String& Text, bool, String& Result) {
  Result.clear();
  if (!FRegExpr->IsCompiled()) return;
  FRegExpr->Restart();
  for (char C : Text)
    if (FRegExpr->FeedChar(C)) Result += C;
}

// Rebuilds the split from the display when a selection change was flagged, or when both halves are
// empty although there is text. With "1234" and the caret at 2, "12" is fed and becomes FHead, and
// "34" stays in FTail.
void TuiMaskEditRegExprMode::Resync() {
  const String Text = FEditor->GetDisplayText();
  if (!((FHead.empty() && FTail.empty() && !Text.empty()) || FResync)) return;
  FResync = false;
  FRegExpr->Restart();
  FTail = Text;
  FHead.clear();
  const Integer Caret = FEditor->GetCaretIndex();
  for (Integer i = 0; i < Caret && i < static_cast<Integer>(Text.size()); ++i) {
    char C = Text[static_cast<size_t>(i)];
    FRegExpr->FeedChar(C);
    FHead += FTail[0];
    FTail.erase(0, 1);
  }
}

// Tests whether FTail may follow FHead. It feeds the tail and then steps back once for each
// accepted character, so the expression is at the caret again whatever the result. An empty tail
// fits.
bool TuiMaskEditRegExprMode::TailFits() {
  size_t Accepted = 0;
  while (Accepted < FTail.size() && FRegExpr->FeedChar(FTail[Accepted])) ++Accepted;
  for (size_t i = 0; i < Accepted; ++i) FRegExpr->StepBack();
  return Accepted == FTail.size();
}

// Cuts as many characters off the end of the display as FTail holds, so the display must still end
// with the tail when this is called: "12345" with a tail of "45" becomes "123".
void TuiMaskEditRegExprMode::DropTail() {
  String Text = FEditor->GetDisplayText();
  Text.resize(Text.size() - std::min(Text.size(), FTail.size()));
  FEditor->WriteDisplayText(Text);
  FEditor->SetSelStartGuarded(static_cast<Integer>(Text.size()));
  FTail.clear();
}

void TuiMaskEditRegExprMode::MoveOneBack() {
  if (FHead.empty()) return;
  FRegExpr->StepBack();
  FTail.insert(FTail.begin(), FHead.back());
  FHead.pop_back();
}

void TuiMaskEditRegExprMode::MoveOneForward() {
  if (FTail.empty()) return;
  FRegExpr->FeedChar(FTail[0]);
  FHead += FTail[0];
  FTail.erase(0, 1);
}

// Returns false when there is nothing to copy, but lets a compile error through, so callers have
// to catch EuiRegExprError.
bool TuiMaskEditRegExprMode::CompileCopy(TuiRegExpr& Expr) {
  if (!FRegExpr->IsCompiled()) return false;
  Expr.CompileFromStream(FRegExpr->GetSourceStream());
  return true;
}

bool TuiMaskEditRegExprMode::Finish(bool Result) {
  FTakenSelection.clear();
  if (!Result) SignalError();
  return Result;
}

void TuiMaskEditRegExprMode::PrepareSelectAll() {
  Resync();
  while (!FTail.empty()) MoveOneForward();
}

bool TuiMaskEditRegExprMode::IsCaretAtFirstPosition() { return FEditor->GetSelStart() == 0; }

bool TuiMaskEditRegExprMode::IsCaretAtEnd() {
  return FEditor->GetSelStart() == static_cast<Integer>(FEditor->GetDisplayText().size());
}

// Works on a separate copy, because feeding the live expression would lose the caret position.
// Empty text is complete; other text must be accepted character by character and, unless blanks
// are ignored, also reach a complete match.
bool TuiMaskEditRegExprMode::IsValueComplete(const String& Text) {
  if (Text.empty()) return true;
  TuiRegExpr Probe;
  Probe.CaseInsensitive = FProperties->GetCaseInsensitive();
  try {
    if (!CompileCopy(Probe)) return false;
  } catch (const EuiRegExprError&) {
    return false;
  }
  for (char C : Text)
    if (!Probe.FeedChar(C)) return false;
  return FProperties->GetIgnoreMaskBlank() || Probe.IsComplete();
}

void TuiMaskEditRegExprMode::SetModeText(const String& Text) {
  FRegExpr->Restart();
  // Without a paste the whole text goes behind the caret. After a paste the head runs to the end
  // of the pasted part: a start of 2 and a length of 3 give a head of 5 characters. The length is
  // used once and then cleared.
  if (FPastedTextLength < 1 || Text.empty()) {
    FHead.clear();
    FTail = Text;
    return;
  }
  const size_t HeadLength =
      std::min(Text.size(), static_cast<size_t>(std::max<Integer>(0, FEditor->GetSelStart() + FPastedTextLength)));
  FHead = Text.substr(0, HeadLength);
  for (char C : FHead) FRegExpr->FeedChar(C);
  FTail = Text.substr(HeadLength);
  FPastedTextLength = 0;
}

void TuiMaskEditRegExprMode::SynchronizeText() {
  TuiMaskEditCustomMode::SynchronizeText();
  if (!IsAttached()) return;
  FHead = FEditor->GetDisplayText();
  FEditor->SetSelStartGuarded(static_cast<Integer>(FHead.size()));
  FTail.clear();
  // The base call may have moved the expression while formatting, so it starts over and is fed the
  // whole text, matching the caret at the end.
  FRegExpr->Restart();
  String Ignored;
  FRegExpr->FeedText(FHead, Ignored);
}

// Removes the selected text from the split but not from the display. FHead ends at the caret,
// which is at one end of the selection: with "cd" selected in "abcdef", a head of "ab" means it
// comes from FTail, and a head of "abcd" means it comes from FHead, with two steps back.
// FSelectionSide records which, for PutSelectionBack.
void TuiMaskEditRegExprMode::TakeSelection() {
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  const Integer Head = static_cast<Integer>(FHead.size());
  if (SelStart == Head) {
    FTakenSelection = FTail.substr(0, static_cast<size_t>(SelLength));
    FTail.erase(0, FTakenSelection.size());
    FSelectionSide = true;
  } else if (SelStart + SelLength == Head) {
    FTakenSelection = FHead.substr(static_cast<size_t>(Head - SelLength));
    FHead.resize(static_cast<size_t>(Head - SelLength));
    for (Integer i = 0; i < SelLength; ++i) FRegExpr->StepBack();
    FSelectionSide = false;
  }
}

void TuiMaskEditRegExprMode::PutSelectionBack() {
  if (FSelectionSide) {
    FTail = FTakenSelection + FTail;
  } else {
    for (char C : FTakenSelection) {
      char Copy = C;
      FRegExpr->FeedChar(Copy);
      FHead += C;
    }
  }
}

bool TuiMaskEditRegExprMode::HandleBackspace() {
  Resync();
  if (FEditor->GetSelLength() > 0) {
    TakeSelection();
    // If the rest fits, the native key removes the selection. Otherwise it is removed here first,
    // so that DropTail finds the tail at the end of the display, and the false result keeps the
    // key from acting twice.
    if (TailFits()) return Finish(true);
    FEditor->SendCharToSelf(MaskEditCharBackspace);
    DropTail();
    return Finish(false);
  }
  if (!FHead.empty()) {
    FRegExpr->StepBack();
    if (!TailFits()) DropTail();
    // The native Backspace removes the character either way.
    FHead.pop_back();
  }
  return Finish(true);
}

bool TuiMaskEditRegExprMode::HandleDelete() {
  Resync();
  if (FEditor->GetSelLength() > 0) {
    TakeSelection();
    if (!TailFits()) {
      FEditor->SendKeyToSelf(MaskEditKeyDelete);
      DropTail();
      return Finish(false);
    }
    return Finish(true);
  }
  if (!FTail.empty()) {
    FTakenSelection = FTail.substr(0, 1);
    FTail.erase(0, 1);
    if (!TailFits()) {
      // The display still holds the character being deleted. For "1234" with the caret at 1, the
      // tail is now "34"; dropping it leaves "12" with the caret at 2, so the caret goes back to 1
      // for the native Delete to remove "2".
      DropTail();
      const Integer SelStart = FEditor->GetSelStart();
      if (SelStart > 0) FEditor->SetSelStartGuarded(SelStart - 1);
    }
  }
  return Finish(true);
}

bool TuiMaskEditRegExprMode::HandleEnd() {
  Resync();
  while (!FTail.empty()) MoveOneForward();
  return Finish(true);
}

bool TuiMaskEditRegExprMode::HandleHome() {
  Resync();
  FTail = FHead + FTail;
  FHead.clear();
  FRegExpr->Restart();
  return Finish(true);
}

bool TuiMaskEditRegExprMode::HandleLeft() {
  Resync();
  if (FHead.empty()) return Finish(true);
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  if (SelLength > 0 && !FEditor->GetShiftFlag()) {
    // The native key collapses the selection to its left end. Only a caret at the right end has to
    // cross it; at the left end the split already matches.
    if (FEditor->GetCaretIndex() == SelStart + SelLength)
      for (Integer i = 0; i < SelLength; ++i) MoveOneBack();
    return Finish(true);
  }
  MoveOneBack();
  return Finish(true);
}

bool TuiMaskEditRegExprMode::HandleRight() {
  Resync();
  if (FTail.empty()) return Finish(true);
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  if (SelLength > 0 && !FEditor->GetShiftFlag()) {
    if (FEditor->GetCaretIndex() == SelStart)
      for (Integer i = 0; i < SelLength; ++i) MoveOneForward();
    return Finish(true);
  }
  MoveOneForward();
  return Finish(true);
}

bool TuiMaskEditRegExprMode::HandleChar(char& C) {
  Resync();
  if (FEditor->GetSelLength() > 0) TakeSelection();
  if (!FRegExpr->FeedChar(C)) {
    // The display hasn't changed yet, so restoring the split is enough to refuse the character.
    PutSelectionBack();
    return Finish(false);
  }
  FHead += C;
  bool Result = true;
  if (!TailFits()) {
    // A taken selection is still on the display, so it is replaced by C here before the tail is
    // cut, and the native key must not insert C again. Without a selection, cutting the tail is
    // enough and the native key inserts C at the new end.
    if (!FTakenSelection.empty()) {
      FEditor->SendKeyToSelf(MaskEditKeyDelete);
      FEditor->SendCharToSelf(C);
      Result = false;
    }
    DropTail();
  }
  return Finish(Result);
}

// ---------------------------------------------------------------- completing mode

TuiMaskEditRegExprExMode::TuiMaskEditRegExprExMode(IuiMaskEditModeEditor* Editor,
                                                   IuiMaskEditModeProperties* Properties)
    : TuiMaskEditRegExprMode(Editor, Properties) {
  FRegExpr->OnAutoSymbolAdd = [this](char C) { FAddedText += C; };
  FRegExpr->OnAutoSymbolRemove = [this] { ++FRemovedCount; };
  FRegExpr->SetAutoComplete(true);
  ResetAdded();
}

void TuiMaskEditRegExprExMode::ResetAdded() {
  FAddedText.clear();
  FRemovedCount = 0;
}

void TuiMaskEditRegExprExMode::ApplyMask(const String& Mask) {
  // Cleared before compiling, so that FAddedText holds only what the new expression forces;
  // InitEditValue writes it as the first value.
  ResetAdded();
  TuiMaskEditRegExprMode::ApplyMask(Mask);
  FNeedInitialValue = !IsAttached();
}

bool TuiMaskEditRegExprExMode::PrepareProbe(TuiRegExpr& Probe) {
  Probe.CaseInsensitive = FProperties->GetCaseInsensitive();
  FProbeText.clear();
  try {
    if (!CompileCopy(Probe)) return false;
  } catch (const EuiRegExprError&) {
    return false;
  }
  // The callback is connected before auto-complete is switched on, so FProbeText receives the
  // characters forced at the start. It refers to this mode, so the probe must not outlive it.
  Probe.OnAutoSymbolAdd = [this](char C) { FProbeText += C; };
  Probe.SetAutoComplete(true);
  return true;
}

String TuiMaskEditRegExprExMode::GetEmptyValueText() {
  TuiRegExpr Probe;
  if (!PrepareProbe(Probe)) return String();
  return FProbeText;
}

void TuiMaskEditRegExprExMode::FormatDisplayText(const String& Text, bool TextHasLiterals, String& Result) {
  Result.clear();
  if (!FRegExpr->IsCompiled()) return;
  // Text may already contain forced characters, so it is fed with auto-complete off. Switching it
  // on afterwards adds only what must follow: "12" before a forced "-" gives "12-".
  FRegExpr->SetAutoComplete(false);
  ResetAdded();
  TuiMaskEditRegExprMode::FormatDisplayText(Text, TextHasLiterals, Result);
  FRegExpr->SetAutoComplete(true);
  Result += FAddedText;
}

void TuiMaskEditRegExprExMode::PrepareSelectAll() {
  FRegExpr->SetAutoComplete(false);
  TuiMaskEditRegExprMode::PrepareSelectAll();
  FRegExpr->SetAutoCompleteFlag(true);
}

bool TuiMaskEditRegExprExMode::IsValueComplete(const String& Text) {
  TuiRegExpr Probe;
  if (!PrepareProbe(Probe)) return false;
  // The forced prefix alone is what an empty value looks like, so it counts as complete.
  if (Text == FProbeText) return true;
  Probe.SetAutoComplete(false);
  Probe.Restart();
  for (char C : Text)
    if (!Probe.FeedChar(C)) return false;
  return FProperties->GetIgnoreMaskBlank() || Probe.IsComplete();
}

void TuiMaskEditRegExprExMode::SetModeText(const String& Text) {
  FRegExpr->SetAutoComplete(false);
  FRegExpr->Restart();
  String Fed = Text;
  for (char& C : Fed) FRegExpr->FeedChar(C);
  ResetAdded();
  FRegExpr->SetAutoComplete(true);
  // The whole text, with what is forced after it, first goes into the head; ResyncEx then moves
  // the split back to the real caret.
  FHead = Fed + FAddedText;
  FTail.clear();
  if (IsAttached()) {
    FResync = true;
    ResyncEx();
  }
  FPastedTextLength = 0;
}

void TuiMaskEditRegExprExMode::InitEditValue() {
  if (!FNeedInitialValue) return;
  FEditor->SetEditValueByUser(FAddedText);
  FNeedInitialValue = false;
}

void TuiMaskEditRegExprExMode::TakeSelection() {
  // Auto-complete is off so that each step back takes one character, forced or not, to match the
  // base method's count.
  FRegExpr->SetAutoComplete(false);
  TuiMaskEditRegExprMode::TakeSelection();
  FRegExpr->SetAutoCompleteFlag(true);
}

void TuiMaskEditRegExprExMode::PutSelectionBack() {
  FRegExpr->SetAutoComplete(false);
  TuiMaskEditRegExprMode::PutSelectionBack();
  FRegExpr->SetAutoCompleteFlag(true);
}

// Moves one typed character together with the forced ones that follow it: with a tail of "2-34",
// feeding "2" adds "-", so "2-" goes to the head.
void TuiMaskEditRegExprExMode::MoveForward() {
  if (FTail.empty()) return;
  ResetAdded();
  FRegExpr->FeedChar(FTail[0]);
  const size_t Count = std::min(FTail.size(), 1 + FAddedText.size());
  FHead += FTail.substr(0, Count);
  FTail.erase(0, Count);
}

void TuiMaskEditRegExprExMode::MoveBack() {
  if (FHead.empty()) return;
  ResetAdded();
  FRegExpr->StepBack();
  const size_t Count = std::min(FHead.size(), static_cast<size_t>(FRemovedCount) + 1);
  // At the start no typed character is left in the head, so a forced prefix goes to the tail as a
  // whole.
  if (FRegExpr->IsAtStart()) {
    FTail = FHead + FTail;
    FHead.clear();
    return;
  }
  FTail = FHead.substr(FHead.size() - Count) + FTail;
  FHead.resize(FHead.size() - Count);
}

// Moves the split to the selection start and then to its end. Typed and forced characters move
// together, so the caret can't rest between them and the selection is adjusted. In "12-34", where
// "-" is forced after "2", a start of 2 overshoots to 3, steps back to 1, and the selection start
// becomes 1.
void TuiMaskEditRegExprExMode::ResyncEx() {
  if (!IsAttached() || !FEditor->HasWindow()) return;
  const String Text = FEditor->GetDisplayText();
  if (FHead.empty() && FTail.empty() && !Text.empty()) {
    FTail = Text;
    FRegExpr->Restart();
    FResync = true;
  }
  if (!FResync) return;
  FResync = false;
  const size_t S = static_cast<size_t>(FEditor->GetSelStart());
  const size_t E = S + static_cast<size_t>(FEditor->GetSelLength());
  while (FHead.size() < S && !FTail.empty()) MoveForward();
  if (FHead.size() > S) {
    MoveBack();
    FEditor->SetSelStartGuarded(static_cast<Integer>(FHead.size()));
  }
  while (FHead.size() > S) MoveBack();
  if (FHead.size() < S) FEditor->SetSelStartGuarded(static_cast<Integer>(FHead.size()));
  if (E > S) {
    while (FHead.size() < E && !FTail.empty()) MoveForward();
    FEditor->SetSelLengthGuarded(static_cast<Integer>(FHead.size()) - FEditor->GetSelStart());
  }
}

// Appends the characters forced after the tail to both the tail and the display. Expression and
// caret walk to the end of the text and then back by the length of the extended tail, so both
// finish where they began.
void TuiMaskEditRegExprExMode::ReinsertForced() {
  ResetAdded();
  if (FTail.empty()) return;
  for (char& C : FTail) {
    FRegExpr->FeedChar(C);
    FEditor->SetSelStartGuarded(FEditor->GetSelStart() + 1);
  }
  FRegExpr->SetAutoComplete(true);
  for (char C : FAddedText) {
    FTail += C;
    FEditor->SendCharToSelf(C);
  }
  FRegExpr->SetAutoComplete(false);
  for (size_t i = 0; i < FTail.size(); ++i) {
    FRegExpr->StepBack();
    FEditor->SetSelStartGuarded(FEditor->GetSelStart() - 1);
  }
}

// The display, FHead and FTail must already reflect the edit, because both branches work at the
// end of the display by the length of FTail.
void TuiMaskEditRegExprExMode::Refit() {
  FRegExpr->SetAutoComplete(false);
  if (TailFits())
    ReinsertForced();
  else
    DropTail();
  FRegExpr->SetAutoCompleteFlag(true);
}

// Returns what is forced at the expression's current position, so it is a prefix only while the
// expression is at its start. FAddedText stays filled; callers clear it.
String TuiMaskEditRegExprExMode::ForcedPrefix() {
  FRegExpr->SetAutoComplete(false);
  ResetAdded();
  FRegExpr->SetAutoComplete(true);
  return FAddedText;
}

// Must follow TakeSelection. With a prefix of "(" and "(12" selected, the head becomes "(", the
// selection becomes start 1 and length 2, and "12" returns to the tail. The caller then runs its
// key again; the start is no longer 0, so this can't repeat.
bool TuiMaskEditRegExprExMode::ReduceSelectionPastPrefix() {
  if (FEditor->GetSelStart() != 0) return false;
  const String Prefix = ForcedPrefix();
  if (Prefix.empty()) return false;
  const Integer OldLength = FEditor->GetSelLength();
  FHead = Prefix;
  ResetAdded();
  const Integer NewStart = static_cast<Integer>(FHead.size());
  FEditor->SetSelStartGuarded(NewStart);
  FEditor->SetSelLengthGuarded(std::max<Integer>(0, OldLength - NewStart));
  const size_t Skip = std::min(FTakenSelection.size(), Prefix.size());
  FTail = FTakenSelection.substr(Skip) + FTail;
  FTakenSelection.clear();
  return true;
}

bool TuiMaskEditRegExprExMode::HandleBackspace() {
  ResyncEx();
  ResetAdded();
  if (FEditor->GetSelLength() > 0) {
    TakeSelection();
    if (ReduceSelectionPastPrefix()) return HandleBackspace();
    FEditor->SendCharToSelf(MaskEditCharBackspace);
    Refit();
    FTakenSelection.clear();
    return false;
  }
  if (FHead.empty()) return false;
  FRegExpr->StepBack();
  if (FRegExpr->IsAtStart() && FEditor->GetSelStart() == FRemovedCount) {
    // Only the forced prefix lies before the caret: it stays.
    char C = FHead[0];
    FRegExpr->FeedChar(C);
    ResetAdded();
    SignalError();
    return false;
  }
  const size_t Before = FEditor->GetDisplayText().size();
  // One Backspace for the typed character and one for each forced character behind it: stepping
  // back over "2-" reports one removal, so two are sent. The head then shrinks by what the display
  // really lost.
  for (Integer i = 0; i <= FRemovedCount; ++i) FEditor->SendCharToSelf(MaskEditCharBackspace);
  const size_t Lost = Before - FEditor->GetDisplayText().size();
  FHead.resize(FHead.size() - std::min(FHead.size(), Lost));
  Refit();
  return false;
}

bool TuiMaskEditRegExprExMode::HandleDelete() {
  if (FEditor->GetSelLength() > 0) return HandleBackspace();
  ResyncEx();
  ResetAdded();
  if (FTail.empty()) return false;
  // A forced prefix can't be deleted; the step back undoes what the query added to the expression.
  if (FEditor->GetSelStart() == 0 && !ForcedPrefix().empty()) {
    FRegExpr->StepBack();
    ResetAdded();
    SignalError();
    return false;
  }
  ResetAdded();
  // Feeding the character shows how many forced ones depend on it, so that they are deleted with
  // it: for a tail of "2-3" two Deletes are sent and "3" remains. Stepping back returns the
  // expression to the caret.
  FRegExpr->FeedChar(FTail[0]);
  const size_t Count = std::min(FTail.size(), FAddedText.size() + 1);
  for (size_t i = 0; i < Count; ++i) FEditor->SendKeyToSelf(MaskEditKeyDelete);
  FTail.erase(0, Count);
  FRegExpr->StepBack();
  Refit();
  return false;
}

bool TuiMaskEditRegExprExMode::HandleEnd() {
  ResyncEx();
  ResetAdded();
  // The tail already contains its forced characters, so they are fed one by one without
  // completion.
  FRegExpr->SetAutoComplete(false);
  while (!FTail.empty()) MoveOneForward();
  FRegExpr->SetAutoCompleteFlag(true);
  FTakenSelection.clear();
  return true;
}

bool TuiMaskEditRegExprExMode::HandleHome() {
  ResyncEx();
  ResetAdded();
  FTail = FHead + FTail;
  FHead.clear();
  FRegExpr->Restart();
  return true;
}

bool TuiMaskEditRegExprExMode::HandleLeft() {
  ResyncEx();
  ResetAdded();
  if (FHead.empty()) return true;
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  if (SelLength > 0 && !FEditor->GetShiftFlag()) {
    if (FEditor->GetCaretIndex() == SelStart + SelLength) {
      FRegExpr->SetAutoComplete(false);
      for (Integer i = 0; i < SelLength; ++i) MoveOneBack();
      FRegExpr->SetAutoCompleteFlag(true);
    }
    return true;
  }
  MoveOneBack();
  Integer Removed = FRemovedCount;
  // At the start the removed characters can be just the forced prefix, with no typed one among
  // them. MoveOneBack has already moved one of these, so one fewer remains.
  if (FRegExpr->IsAtStart() && Removed > 0 &&
      ((SelStart > 0 && Removed == SelStart) || (SelStart == 0 && Removed == SelLength)))
    --Removed;
  // With a head of "12-", MoveOneBack moves "-" and this loop moves "2" and sends one Left. The
  // native key adds the second, taking the caret from 3 to 1.
  for (Integer i = 0; i < Removed && !FHead.empty(); ++i) {
    FTail.insert(FTail.begin(), FHead.back());
    FHead.pop_back();
    FEditor->SendKeyToSelf(MaskEditKeyLeft);
  }
  return true;
}

bool TuiMaskEditRegExprExMode::HandleRight() {
  ResyncEx();
  ResetAdded();
  if (FTail.empty()) return true;
  const Integer SelStart = FEditor->GetSelStart();
  const Integer SelLength = FEditor->GetSelLength();
  if (SelLength > 0 && !FEditor->GetShiftFlag()) {
    if (FEditor->GetCaretIndex() == SelStart) {
      FRegExpr->SetAutoComplete(false);
      for (Integer i = 0; i < SelLength; ++i) MoveOneForward();
      ResetAdded();
      FRegExpr->SetAutoComplete(true);
    }
    return true;
  }
  MoveOneForward();
  // The native key passes the character itself; each forced one after it needs its own Right.
  for (size_t i = 0; i < FAddedText.size() && !FTail.empty(); ++i) {
    FHead += FTail[0];
    FTail.erase(0, 1);
    FEditor->SendKeyToSelf(KeyRight);
  }
  return true;
}

bool TuiMaskEditRegExprExMode::HandleChar(char& C) {
  ResyncEx();
  ResetAdded();
  const bool Selected = FEditor->GetSelLength() > 0;
  if (Selected) {
    TakeSelection();
    if (ReduceSelectionPastPrefix()) return HandleChar(C);
  }
  // The mode sends C and its forced followers itself, so the result is false in either case. Refit
  // comes last because it needs the display to hold them.
  if (FRegExpr->FeedChar(C)) {
    const String Added = FAddedText;
    FHead += C;
    FHead += Added;
    FEditor->SendCharToSelf(C);
    for (char L : Added) FEditor->SendCharToSelf(L);
    Refit();
  } else {
    if (Selected) PutSelectionBack();
    SignalError();
  }
  FTakenSelection.clear();
  return false;
}
