#pragma once
#include "platform/rtl/Types.h"

// How many index pages this thread took in from their disk images or decoded from the stored form
// they were read in: a page another session of the process read comes from the shared cache without.
UInt64 PageImagesDecoded();
