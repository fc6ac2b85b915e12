#pragma once
// Actions and action lists: named commands that menu items, buttons and
// controls follow.
#include <functional>
#include <utility>
#include <vector>

#include "BasicAction.h"
#include "platform/rtl/Classes.h"

class TMenuItem;
class TControl;
class TActionList;
class TCustomImageList;
class TActionLink;

// Whether two events run the same code (their data may differ): the same
// function, or callables of one type (a lambda's type is its code).
bool SameEventCode(const TNotifyEvent& A, const TNotifyEvent& B);

// A named command with its caption, hint ("short|long"), shortcut, enabled
// state and image; the menu items and controls linked to it follow it.
class TAction : public TBasicAction {
 public:
  explicit TAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TAction() override;

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Word GetShortCut() const { return FShortCut; }
  void SetShortCut(Word Value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  Integer GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // OnExecute through the links: each link hears of it as of any property.
  void SetOnExecute(const TNotifyEvent& Value);
  // The hint about to show; OnHint may change it or refuse it (false).
  virtual bool DoHint(String& HintStr);
  std::function<void(String& HintStr, bool& CanShow)> OnHint;
  // The list the action was added to, or nullptr.
  TActionList* GetActionList() const { return FActionList; }
  // A disabled action does not run.
  bool Execute() override;

  // The item or control shows the action and runs it when clicked.
  void Link(TMenuItem* Item);
  void Link(TControl* Control);
  void Unlink(TObject* Client);
  // Client hears of every change after the linked items and controls; it
  // updates itself from the action (a control with an action link).
  void AddClient(TObject* Client, std::function<void(TAction* Sender)> Changed);
  // Called after any change: the menu owner rebuilds its bar.
  TNotifyEvent OnChange;

 private:
  friend class TActionList;
  friend class TActionLink;
  void Changed();
  // Every link is told before the action takes the new value.
  template <typename F>
  void TellLinks(F Tell);
  TActionList* FActionList = nullptr;
  String FCaption, FHint;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  Integer FHelpContext = 0;
  std::vector<TActionLink*> FActionLinks;
  Integer FImageIndex = -1;
  Word FShortCut = 0;
  std::vector<TMenuItem*> FItems;
  std::vector<TControl*> FControls;
  std::vector<std::pair<TObject*, std::function<void(TAction*)>>> FClients;
};

using TCustomAction = TAction;

// A client object's tie to an action. The action tells the link of each
// property change before it takes the new value; a client follows a
// property only while its own value still equals the action's old one (the
// Is...Linked tests, which descendants refine by comparing with the client).
class TActionLink : public TObject {
 public:
  explicit TActionLink(TObject* AClient) : FClient(AClient) {}
  ~TActionLink() override;
  TObject* GetClient() const { return FClient; }
  TBasicAction* GetAction() const { return FAction; }
  void SetAction(TBasicAction* Value);
  // Runs the action; false without one or when it did not run.
  virtual bool Execute();
  // OnUpdate of the action.
  virtual bool Update();

  virtual bool IsCaptionLinked() { return IsCustomAction(); }
  virtual bool IsCheckedLinked() { return IsCustomAction(); }
  virtual bool IsEnabledLinked() { return IsCustomAction(); }
  virtual bool IsHelpContextLinked() { return IsCustomAction(); }
  virtual bool IsHintLinked() { return IsCustomAction(); }
  virtual bool IsImageIndexLinked() { return IsCustomAction(); }
  virtual bool IsShortCutLinked() { return IsCustomAction(); }
  virtual bool IsVisibleLinked() { return IsCustomAction(); }
  virtual bool IsOnExecuteLinked() { return FAction != nullptr; }
  virtual void SetCaption(const String& Value) {}
  virtual void SetChecked(bool Value) {}
  virtual void SetEnabled(bool Value) {}
  virtual void SetHelpContext(Integer Value) {}
  virtual void SetHint(const String& Value) {}
  virtual void SetImageIndex(Integer Value) {}
  virtual void SetShortCut(Word Value) {}
  virtual void SetVisible(bool Value) {}
  virtual void SetOnExecute(const TNotifyEvent& Value) {}

  // Told after any change of the action.
  TNotifyEvent OnChange;

 protected:
  TAction* CustomAction() const { return dynamic_cast<TAction*>(FAction); }
  bool IsCustomAction() const { return CustomAction() != nullptr; }

 private:
  friend class TAction;
  TObject* FClient;
  TBasicAction* FAction = nullptr;
};

// The actions of a form, in one list.
class TActionList : public TComponent {
  friend class TAction;

 public:
  explicit TActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TActionList() override;
  void Add(TAction* Action);
  Integer GetCount() const { return Integer(FActions.size()); }
  TAction* GetAction(Integer Index) const { return FActions.at(size_t(Index)); }
  // The enabled action with the shortcut runs; true when one did.
  bool IsShortCut(Word ShortCut);
  // The images the actions' ImageIndex values point into.
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  std::vector<TAction*> FActions;
  TCustomImageList* FImages = nullptr;
};

// A control's tie to an action: the control hears of each change of the
// action and lets go of it when the action is freed.
class TActionClientLink : public TComponent {
 public:
  // CheckDefaults: only the control's values still at their defaults follow.
  using TChangeHandler = std::function<void(TAction* Action, bool CheckDefaults)>;
  explicit TActionClientLink(TChangeHandler Changed) : TComponent(nullptr), FChanged(std::move(Changed)) {}
  ~TActionClientLink() override;
  TAction* GetAction() const { return FAction; }
  // Links Value (nullptr unlinks) and tells the handler once.
  void SetAction(TAction* Value, bool CheckDefaults);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TAction* FAction = nullptr;
  TChangeHandler FChanged;
};
