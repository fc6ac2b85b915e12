#pragma once
// The base of actions: something a control or a component can be asked to
// run or to bring up to date on behalf of a target.
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

  // Whether the action works on Target; the base works on nothing.
  virtual bool HandlesTarget(TObject* Target) { return false; }
  virtual void ExecuteTarget(TObject* Target) {}
  virtual void UpdateTarget(TObject* Target) {}
  // Fires OnExecute / OnUpdate; true when a handler was there to run.
  virtual bool Execute();
  virtual bool Update();

  TComponent* GetActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value) { FActionComponent = Value; }

  TNotifyEvent OnExecute, OnUpdate;

 private:
  TComponent* FActionComponent = nullptr;
};

class TMenuItem;
class TControl;
class TActionList;
class TCustomImageList;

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
  void Changed();
  TActionList* FActionList = nullptr;
  String FCaption, FHint;
  bool FEnabled = true;
  bool FChecked = false;
  Integer FImageIndex = -1;
  Word FShortCut = 0;
  std::vector<TMenuItem*> FItems;
  std::vector<TControl*> FControls;
  std::vector<std::pair<TObject*, std::function<void(TAction*)>>> FClients;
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
