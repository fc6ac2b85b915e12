#pragma once
// Whole files copied into and out of compressed sections: the marker (MD5 of
// "ZDB_COMP"), a level byte and chunks of a 32-bit length and that many bytes, each
// chunk one compressed buffer of at most 65,536 source bytes. Level 0 writes the
// source bytes as they are.
//
// A failed transfer gives 9217 or 9218 (the caller raises it); a section whose content is
// damaged raises engine error 15002 where it is found.
#include "engine/core/file/BaseFile.h"
#include "engine/core/file/FileResult.h"
#include "engine/core/codec/MD5.h"
#include "platform/rtl/Types.h"

class TFileRegistry;

// Besides 0 at the start and 100 at the end, a percentage is reported only when it is
// at least the last one plus the step.
using TSectionProgress = void (*)(void* data, const String& fileName, Integer percent);

inline constexpr Integer SectionPieceSize = 65536;
inline constexpr Integer SectionChunkLimit = 131072;

const TMD5Digest& SectionMarker();

// Creates the target in the registry and writes the whole source into it as one section.
TFileResult<void> CompressFileCopy(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Word progressStep,
                                   TSectionProgress progress, void* progressData, Integer level,
                                   const String& targetName, bool targetInMemory);
// Opens the named source exclusively and writes its content, expanded when it is a
// section, into the target from offset 0.
TFileResult<void> DecompressFileCopy(TFileRegistry& files, TBaseFile* target, Integer targetHandle, Word progressStep,
                                     TSectionProgress progress, void* progressData, const String& sourceName,
                                     bool sourceInMemory);
// Appends the whole source as one section at the target's position.
TFileResult<void> CompressFileSection(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Word progressStep,
                                      TSectionProgress progress, void* progressData, Integer level, TBaseFile* target,
                                      Integer targetHandle);
// Reads one section of expandedSize bytes from the source's position into the target
// from offset 0.
TFileResult<void> DecompressFileSection(TFileRegistry& files, TBaseFile* target, Integer targetHandle,
                                        Word progressStep, TSectionProgress progress, void* progressData,
                                        Int64 expandedSize, TBaseFile* source, Integer sourceHandle);
// Moves the file's position from the start of a section to just past it.
TFileResult<void> SkipStreamSection(TFileRegistry& files, TBaseFile* file, Integer handle, Int64 expandedSize);
