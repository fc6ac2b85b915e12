#pragma once
#include "platform/rtl/Types.h"

// How many index pages this thread took in from their disk images: a page another session of the
// process read is taken from the shared cache without one.
UInt64 PageImagesDecoded();
