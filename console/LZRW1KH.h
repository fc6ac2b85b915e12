#pragma once
// The block decompressor of the older backup archive format.
#include "platform/rtl/Types.h"

// Expands one block of SourceSize bytes (at most 65,535) into Dest, which
// holds DestCapacity bytes. Returns the output length, or -1 when the block
// is malformed: an item cut short, a copy reaching before the start of the
// output, or output beyond DestCapacity.
Integer Lzrw1KhDecompress(const Byte* Source, Byte* Dest, Integer SourceSize, Integer DestCapacity);
