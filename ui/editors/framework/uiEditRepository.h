#pragma once
// Repository items: properties objects that several editors share.
#include <functional>
#include <vector>

#include "platform/rtl/Lists.h"
#include "uiEditProperties.h"

class TuiEditRepository;
class TuiEditRepositoryItem;

// Told by a repository item about itself.
struct IuiEditRepositoryItemListener : public virtual IInterface {
  static constexpr TGUID IID = {0x2C7F4B19, 0x6A0E, 0x4F3D, {0xB1, 0x58, 0x7E, 0x24, 0xC9, 0x03, 0xA6, 0x9D}};
  virtual void ItemRemoved(TuiEditRepositoryItem* Sender) = 0;
  virtual void ItemPropertiesChanged(TuiEditRepositoryItem* Sender) = 0;

 protected:
  ~IuiEditRepositoryItemListener() = default;
};

class TuiEditRepositoryItem : public TComponent {
  RTL_CLASS(TuiEditRepositoryItem, TComponent)

 public:
  explicit TuiEditRepositoryItem(TComponent* AOwner);
  ~TuiEditRepositoryItem() override;

  virtual void NotifyPropertiesChanged();
  virtual void AddListener(IuiEditRepositoryItemListener* Listener);
  virtual void RemoveListener(IuiEditRepositoryItemListener* Listener);
  virtual TuiCustomEditPropertiesClass GetEditPropertiesClass() const {
    return TuiCustomEditProperties::StaticClass();
  }
  // Made on first use, from the final class's GetEditPropertiesClass.
  TuiCustomEditProperties* GetProperties();
  Integer ListenerCount() const { return static_cast<Integer>(FListeners.size()); }
  // The repository's name followed by the class name's part after
  // "TuiEditRepository".
  virtual void GetBaseName(String& Name) const;
  TuiEditRepository* GetRepository() const { return FRepository; }
  void SetRepository(TuiEditRepository* Value);

  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FRepository != nullptr; }
  void SetParentComponent(TComponent* Value) override;

  TNotifyEvent PropertiesEvents;  // a design-time placeholder; never raised

 private:
  std::vector<IuiEditRepositoryItemListener*> FListeners;
  std::unique_ptr<TuiCustomEditProperties> FProperties;
  bool FDestroying = false;
  TuiEditRepository* FRepository = nullptr;
};

using TuiEditRepositoryItemClass = const TMetaClass*;

// Holds repository items; frees them (last first) when it goes.
class TuiEditRepository : public TComponent {
  RTL_CLASS(TuiEditRepository, TComponent)

 public:
  explicit TuiEditRepository(TComponent* AOwner) : TComponent(AOwner) {}
  ~TuiEditRepository() override;

  virtual TuiEditRepositoryItem* CreateItem(TuiEditRepositoryItemClass ItemClass);
  virtual TuiEditRepositoryItem* CreateItemEx(TuiEditRepositoryItemClass ItemClass, TComponent* Owner);
  // Every item whose owner is Root, for streaming.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) const;

  Integer Count() const { return FItems.GetCount(); }
  TuiEditRepositoryItem* ItemAt(Integer Index) const { return static_cast<TuiEditRepositoryItem*>(FItems.Get(Index)); }

 private:
  friend class TuiEditRepositoryItem;
  TList FItems;
};
