// The filter helpers' operations on an editor and its properties. Kept out
// of uiFilterControlUtils.cpp so that unit still builds without Win32.
#include "uiFilterControlUtils.h"

#include "platform/rtl/WideStrings.h"
#include "uiEdit.h"
#include "uiEditProperties.h"

void TuiCustomFilterEditHelper::ClearPropertiesEvents(TuiCustomEditProperties* Properties) const {
  if (Properties == nullptr) return;
  Properties->OnValidate = nullptr;
  Properties->OnEditValueChanged = nullptr;
  Properties->OnChange = nullptr;
  Properties->OnEditButtonClick = nullptr;
}

// The changes land on the edit's own properties, with Source as the template; KeepsButtons()
// decides whether the copied buttons stay.
void TuiCustomFilterEditHelper::PrepareFilterEdit(TuiCustomEdit* Edit, TuiCustomEditProperties* Source) const {
  PrepareFilterProperties(Edit->GetOwnProperties(), Source, KeepsButtons());
}

// The text comes from the Properties passed in, not from the edit's own, and is narrowed from wide
// to ANSI on the way out.
void TuiCustomFilterEditHelper::ReadFilterValue(TuiCustomEdit* Edit, TuiCustomEditProperties* Properties,
                                                TVariant& Value, String& DisplayText) const {
  Value = Edit->GetEditValue();
  std::wstring text;
  Properties->GetDisplayTextOf(Value, text);
  DisplayText = WideToAnsi(WideString(text.begin(), text.end()));
}

void TuiCustomFilterEditHelper::PrepareFilterProperties(TuiCustomEditProperties* Properties,
                                                        TuiCustomEditProperties* Source, bool KeepButtons) const {
  // Assign has to come first: the lines below override what it copied, and run after them it would
  // bring Source's settings back.
  Properties->Assign(Source);
  Properties->GetAlignment()->SetHorz(taLeftJustify);
  Properties->GetAlignment()->SetVert(taTopJustify);
  Properties->BeepOnError = false;
  if (!KeepButtons) Properties->GetButtons()->Clear();
  Properties->SetReadOnly(false);
  Properties->ValidateOnEnter = true;
  if (!KeepsValuesProvider(Source)) Properties->SetDefaultValuesProvider(nullptr);
  // Comes after Assign so that validate, change and button handlers carried over from Source do
  // not stay on the filter's editor.
  ClearPropertiesEvents(Properties);
}
