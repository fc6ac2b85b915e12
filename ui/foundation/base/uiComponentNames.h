#pragma once
// Unique names for components created in code or by designers.
#include "platform/rtl/Classes.h"

// BaseName reduced to ASCII letters, digits and "_"; when that is empty or
// starts with a digit, the class name goes in front (without ClassPrefix
// when it starts with it, otherwise without its leading "T");
// NamePrefixComponent's name, when given, in front of all; Number > 0 is
// appended in decimal.
void BuildComponentName(TComponent* NamePrefixComponent, const String& ClassName, const String& ClassPrefix,
                        String& Name, Integer Number, const String& BaseName);

// The first candidate (numbered from 1, or from 0 = the bare base name when
// BaseName is given) that no component of Owner other than Item carries,
// compared without case.
void CreateUniqueComponentName(TComponent* Owner, TComponent* NamePrefixComponent, TComponent* Item, String& Name,
                               const String& BaseName = String(), const String& ClassPrefix = String());
