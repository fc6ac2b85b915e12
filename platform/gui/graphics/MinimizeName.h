#pragma once
// A path shortened to a pixel width: leading folders give way to "..." one
// by one, then the drive; the file name stays whole.
#include "Canvas.h"

String MinimizeName(const String& FileName, TCanvas* Canvas, Integer MaxLen);
