/*
 * Passes a record's copying, clearing, loading and saving straight to TBuffer, with the same
 * arguments and no checks or state of its own.
 */
#include "engine/core/file/Record.h"

#include <algorithm>
#include <cstring>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/ByteIO.h"

void TRecord::Assign(const TBuffer& source) { TBuffer::Assign(source); }

void TRecord::Clear(Byte kind) { TBuffer::Clear(kind); }

void TRecord::LoadFromDisk(Byte* image, Integer size) { TBuffer::LoadFromDisk(image, size); }

void TRecord::SaveToDisk(Byte* image, Integer size) { TBuffer::SaveToDisk(image, size); }
