#pragma once
// Gives a test the console's seams to fill and puts back what was there when it ends; the HTML help
// entry is dropped at both ends, since it was bound through the loader in place at the time.
#include "console/ConsoleSeams.h"
#if defined(_WIN32)
#include "console/ehshhapi.h"
#endif

namespace console_test {

class TConsoleSeamsScope {
 public:
  TConsoleSeamsScope() : FSaved(ConsoleSeams()) { DropHelpEntry(); }
  ~TConsoleSeamsScope() {
    ConsoleSeams() = FSaved;
    DropHelpEntry();
  }
  TConsoleSeamsScope(const TConsoleSeamsScope&) = delete;
  TConsoleSeamsScope& operator=(const TConsoleSeamsScope&) = delete;

  TConsoleSeams* operator->() { return &ConsoleSeams(); }

 private:
  static void DropHelpEntry() {
#if defined(_WIN32)
    UnloadHtmlHelp();
#endif
  }
  TConsoleSeams FSaved;
};

}  // namespace console_test
