#pragma once
// The system multi-line edit: word wrap, Enter typing a line break, and a
// vertical scroll bar when asked for.
#include "Alignment.h"
#include "Edit.h"

class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* AOwner);

  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool GetWantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value);
  bool GetVerticalScrollBar() const { return FVerticalScrollBar; }
  void SetVerticalScrollBar(bool Value);
  Integer GetLineCount();
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

 private:
  bool FWordWrap = true;
  bool FWantReturns = true;
  bool FVerticalScrollBar = false;
  TAlignment FAlignment = taLeftJustify;
};

class TMemo : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
};
