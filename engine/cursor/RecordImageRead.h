#pragma once
// One read of consecutive records' stored images straight from a data file, past its cache.
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/rtl/UnclearedBytes.h"

class TDataFile;
class TRecordsBitmap;

// Reads up to count images from record first into images (each GetDiskBufferSize() bytes),
// deciphered; servable gets a byte per whole image read, 0 where the cache holds the record (it
// may be newer than the file). With a view, a full cache is asked only for the view's records
// and the others are marked 0 too (one the view takes in later is read through the cache).
// Returns the whole images read. Read failures raise.
Integer ReadRecordImages(TDataFile& file, Integer first, Integer count, TUnclearedBytes& images,
                         std::vector<Byte>& servable, const TRecordsBitmap* view = nullptr);
