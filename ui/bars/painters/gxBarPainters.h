#pragma once
// The library's looks, one header for the family; the rest of the library
// reaches them only through the registry and the painter base class.
#include "gxBarFlatPainter.h"
#include "gxBarOffice11Painter.h"
#include "gxBarStandardPainters.h"
#include "gxBarXPPainter.h"

// Puts the looks' rows in the painter registry; the unit's start-up calls it
// (again harmlessly).
void RegisterBarPainters();
