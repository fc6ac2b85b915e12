#pragma once
// One read of consecutive records' stored images straight from a data file, past its cache.
#include <vector>

#include "platform/rtl/Types.h"

class TDataFile;

// Reads up to count images from record first into images (each GetDiskBufferSize() bytes),
// deciphered; servable gets a byte per whole image read, 0 where the cache holds the record (it
// may be newer than the file). Returns the whole images read. Read failures raise.
Integer ReadRecordImages(TDataFile& file, Integer first, Integer count, std::vector<Byte>& images,
                         std::vector<Byte>& servable);
