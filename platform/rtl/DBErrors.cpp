/*
 * Raises dataset errors, prefixed with the component's name when it has one.
 */
#include "platform/rtl/DBErrors.h"

#include "platform/rtl/Classes.h"

void DatabaseError(const String& Message, const TComponent* Component) {
  if (Component != nullptr && !Component->GetName().empty())
    throw EDatabaseError(Component->GetName() + ": " + Message);
  throw EDatabaseError(Message);
}
