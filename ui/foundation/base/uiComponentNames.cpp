/*
 * Builds component names and numbers them until one is free within an owner.
 * CreateUniqueComponentName drives the work: it asks BuildComponentName for a candidate, tests it
 * with NameTaken and raises the number until the test passes. Without an Owner there is nothing to
 * clash with, so the first candidate stands.
 */
#include "uiComponentNames.h"

#include <limits>

#include "platform/rtl/Strings.h"

namespace {
bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool NameTaken(TComponent* Owner, TComponent* Item, const String& Name) {
  if (Owner == nullptr) return false;
  for (Integer i = 0; i < Owner->GetComponentCount(); ++i) {
    TComponent* c = Owner->GetComponent(i);
    if (c != Item && CompareText(c->GetName(), Name) == 0) return true;
  }
  return false;
}
}  // namespace

void BuildComponentName(TComponent* NamePrefixComponent, const String& ClassName, const String& ClassPrefix,
                        String& Name, Integer Number, const String& BaseName) {
  String base;
  for (char c : BaseName)
    if (IsNameChar(c)) base += c;
  // With class TButton, BaseName "1st item" is reduced to "1stitem", starts with a digit and
  // becomes "Button1stitem"; Number 2 then makes it "Button1stitem2".
  if (base.empty() || (base[0] >= '0' && base[0] <= '9')) {
    String classPart = ClassName;
    if (!ClassPrefix.empty() && StartsText(ClassPrefix, classPart))
      classPart.erase(0, ClassPrefix.size());
    else if (!classPart.empty() && classPart[0] == 'T')
      classPart.erase(0, 1);
    base = classPart + base;
  }
  if (NamePrefixComponent != nullptr) base = NamePrefixComponent->GetName() + base;
  if (Number > 0) base += IntToStr(Number);
  Name = base;
}

void CreateUniqueComponentName(TComponent* Owner, TComponent* NamePrefixComponent, TComponent* Item, String& Name,
                               const String& BaseName, const String& ClassPrefix) {
  String className = Item != nullptr ? Item->ClassName() : String();
  Integer number = BaseName.empty() ? 1 : 0;
  for (;;) {
    BuildComponentName(NamePrefixComponent, className, ClassPrefix, Name, number, BaseName);
    // At the largest Integer the search stops with the last candidate, taken or not, because
    // another increment would overflow.
    if (!NameTaken(Owner, Item, Name) || number == std::numeric_limits<Integer>::max()) return;
    ++number;
  }
}
