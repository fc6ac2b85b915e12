#pragma once
// A sorted name list that compares its entries as short strings without regard to case.
#include "platform/rtl/StringList.h"

class TSourceAliasStringList : public TStringList {
 protected:
  int CompareStrings(const String& S1, const String& S2) const override;
};
