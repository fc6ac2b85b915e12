#pragma once
// A drive letter mapped to a folder for a test's while, the way Wine maps its
// drives: a link in the prefix's "dosdevices" folder. Only under Wine.
#include "platform/rtl/Types.h"

namespace console_test {

class TWineDrive {
 public:
  // Letter: (lower or upper case) shows Folder, an existing Windows path.
  TWineDrive(char Letter, const String& Folder);
  ~TWineDrive();
  TWineDrive(const TWineDrive&) = delete;
  TWineDrive& operator=(const TWineDrive&) = delete;

  bool Mapped() const { return FMapped; }
  // Why the drive could not be mapped.
  const String& Why() const { return FWhy; }

 private:
  bool RunUnix(const char* Program, const String& Arguments);
  String FLink;  // the link's Unix path
  String FRoot;  // "A:\"
  bool FMapped = false;
  String FWhy;
};

}  // namespace console_test
