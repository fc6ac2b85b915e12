#pragma once
// Editors without an inner edit for the edit-control tests: the inner text
// is a plain string, and the properties validate.
#include "ui/editors/uiEdit.h"
#include "ui/editors/uiEditRepository.h"

namespace editors_test {

class TValidatingProperties : public TuiCustomEditProperties {
  RTL_CLASS(TValidatingProperties, TuiCustomEditProperties)

 public:
  using TuiCustomEditProperties::TuiCustomEditProperties;
  bool CanValidate() override { return true; }
  bool KeepsValueForRevert() override { return Revert; }
  bool TracksEditValueChanges() override { return Tracks; }
  bool Revert = true;
  bool Tracks = false;
};

class TTestEdit : public TuiCustomEdit {
 public:
  String InnerText;
  explicit TTestEdit(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomEdit(AOwner, AInPlace, TValidatingProperties::StaticClass()) {}
  TValidatingProperties* Props() { return static_cast<TValidatingProperties*>(GetOwnProperties()); }
  void GetInnerText(String& Text) override { Text = InnerText; }
  void PutValueIntoInnerEdit(const TVariant& Value) override { InnerText = VarToStr(Value); }
  void StoreEditValue(const TVariant& Value) override { SetEditValue(Value); }
  bool LacksInnerEdit() override { return true; }
  // What a user's typing does to the editor.
  void Type(const String& Text) {
    InnerText = Text;
    SetModified(true);
  }
};

class TValidatingRepositoryItem : public TuiEditRepositoryItem {
  RTL_CLASS(TValidatingRepositoryItem, TuiEditRepositoryItem)

 public:
  using TuiEditRepositoryItem::TuiEditRepositoryItem;
  TuiCustomEditPropertiesClass GetEditPropertiesClass() const override { return TValidatingProperties::StaticClass(); }
};

}  // namespace editors_test
