/*
 * Supplies the editors, properties and repository item that the editor tests share. TTestEdit
 * moves its value to and from InnerText through the overrides that an inner edit would otherwise
 * serve, so a test can type and read text without a window. TInnerEditTestEdit takes the other way
 * and installs a real system edit, which TTestInnerEdit adapts to the inner edit interface.
 * TValidatingProperties holds switches that tests flip to choose the behaviour.
 */
#pragma once
// Editors without an inner edit for the edit-control tests: the inner text
// is a plain string, and the properties validate.
#include "Edit.h"
#include "uiEdit.h"
#include "uiEditRepository.h"

namespace editors_test {

class TValidatingProperties : public TuiCustomEditProperties {
  RTL_CLASS(TValidatingProperties, TuiCustomEditProperties)

 public:
  using TuiCustomEditProperties::TuiCustomEditProperties;
  bool CanValidate() override { return true; }
  bool KeepsValueForRevert() override { return Revert; }
  bool TracksEditValueChanges() override { return Tracks; }
  // Both switches are read at each call, so a test can flip them on properties already in use.
  bool Revert = true;
  bool Tracks = false;
};

class TTestEdit : public TuiCustomEdit {
 public:
  String InnerText;
  explicit TTestEdit(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomEdit(AOwner, AInPlace, TValidatingProperties::StaticClass()) {}
  // The cast holds because the constructor passes TValidatingProperties as the class of the own
  // properties. It says nothing about the properties of a repository item.
  TValidatingProperties* Props() { return static_cast<TValidatingProperties*>(GetOwnProperties()); }
  void GetInnerText(String& Text) override { Text = InnerText; }
  void PutValueIntoInnerEdit(const TVariant& Value) override { InnerText = VarToStr(Value); }
  void StoreEditValue(const TVariant& Value) override { SetEditValue(Value); }
  bool LacksInnerEdit() override { return true; }
  // What a user's typing does to the editor.
  void Type(const String& Text) {
    // The text has to be in place before SetModified, because whatever that call sets off may read
    // it through GetInnerText.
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

// A system edit as an editor's inner edit.
class TTestInnerEdit : public TEdit, public IuiCustomInnerEdit {
 public:
  // The editor is the owner of this control and is also kept in FEdit as a plain back pointer that
  // frees nothing.
  explicit TTestInnerEdit(TuiCustomEdit* AEdit) : TEdit(AEdit), FEdit(AEdit) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiCustomInnerEdit>(this, IID, Obj);
  }
  TWinControl* GetControl() override { return this; }
  TuiCustomEdit* GetOwnerEdit() override { return FEdit; }
  LRESULT CallDefaultWindowProc(UINT Msg, WPARAM WParam, LPARAM LParam) override {
    // Packs the parameters into a message record, since DefaultHandler leaves its answer in the
    // Result field.
    TMessage message{Msg, WParam, LParam, 0};
    DefaultHandler(message);
    return message.Result;
  }
  bool OwnsClipboard() override { return false; }
  void GetInnerValue(TVariant& Value) override { Value = TVariant(GetText()); }
  void GetOnChange(TNotifyEvent& Handler) override { Handler = OnChange; }
  // The class name in front is needed: a bare GetReadOnly() would call this override again without
  // end. The same goes for SetParent and SetReadOnly below.
  bool GetReadOnly() override { return TEdit::GetReadOnly(); }
  void LockInnerChanges(bool) override {}
  void SafeSetFocus() override { SetFocus(); }
  void SetInnerValue(const TVariant& Value) override { SetText(VarToStr(Value)); }
  void SetParent(TWinControl* Parent) override { TEdit::SetParent(Parent); }
  void SetOnChange(const TNotifyEvent& Handler) override { OnChange = Handler; }
  void SetReadOnly(bool Value) override { TEdit::SetReadOnly(Value); }

 private:
  TuiCustomEdit* FEdit;
};

class TInnerEditTestEdit : public TuiCustomEdit {
 public:
  explicit TInnerEditTestEdit(TComponent* AOwner, bool AInPlace = false) : TuiCustomEdit(AOwner, AInPlace) {
    // Called from this constructor and not left to the base, because while a base constructor
    // runs, a virtual call does not yet reach the GetInnerEditClass below.
    InstallInnerEdit();
  }
  TuiInnerEditClass GetInnerEditClass() override {
    // A lambda without captures serves as the factory; it is handed the editor that the new inner
    // edit will belong to.
    return [](TuiCustomEdit* Edit) -> IuiCustomInnerEdit* { return new TTestInnerEdit(Edit); };
  }
};

}  // namespace editors_test
