/*
 * Holds the one shared seams object, created on first use.
 */
#include "console/ConsoleSeams.h"

TConsoleSeams& ConsoleSeams() {
  static TConsoleSeams seams;
  return seams;
}
