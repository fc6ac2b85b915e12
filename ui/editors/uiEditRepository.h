/*
 * Lets editors share one properties object and hear, as listeners, of its changes and of the
 * item's removal.
 */
#pragma once
// Repository items: properties objects that several editors share.
#include "platform/rtl/Lists.h"
#include "ui/editors/uiEditProperties.h"

struct IuiEditRepositoryItemListener;
class TuiEditRepository;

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

 private:
  // Plain pointers, each held once; a listener must leave before it is destroyed.
  std::vector<IuiEditRepositoryItemListener*> FListeners;
  std::unique_ptr<TuiCustomEditProperties> FProperties;
  // Set first in the destructor, so GetProperties called from ItemRemoved returns what exists, or
  // nullptr, and creates nothing.
  bool FDestroying = false;
};
