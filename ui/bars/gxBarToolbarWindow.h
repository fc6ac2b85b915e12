#pragma once
// The toolbar window (TgxBarControl) is declared with its base in
// gxBarControl.h; this header stays for the files that include it by this name.
#include "gxBarControl.h"
