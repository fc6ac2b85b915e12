#pragma once
// What a text editor's lookup and its list ask of the editor. The editor sits
// above them and answers.
#include "platform/rtl/StringList.h"

class TuiCustomEdit;

enum TuiTextEditingStyle { tesEdit, tesEditList, tesFixedList, tesNoEdit };

class IuiLookupEditor {
 public:
  // The editor itself: its view info, style, text and editing.
  virtual TuiCustomEdit* GetLookupEditControl() = 0;
  virtual TStringList* GetLookupItemList() = 0;
  virtual TuiTextEditingStyle GetLookupEditingStyle() = 0;
  virtual bool GetLookupWholeText() = 0;
  virtual Integer GetLookupDefaultRows() = 0;
  virtual bool GetLookupImmediateUpdate() = 0;
  virtual void SetLookupUpdateLock(bool Value) = 0;
  // The text the lookup shows for an item; Text is left as it is without a lookup.
  virtual void GetLookupDisplayText(Integer Index, String& Text) = 0;

 protected:
  ~IuiLookupEditor() = default;
};
