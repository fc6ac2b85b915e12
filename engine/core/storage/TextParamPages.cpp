/*
 * Packs the text-index parameters into page-sized areas and unpacks them again. The writer and the
 * reader each keep a current page and a position in it, and both move to the next page by the same
 * test, so page breaks need no mark in the data. WriteTextParams and ReadTextParams go through the
 * values in one fixed order; they must be changed together and be given the same usable size.
 */
#include "engine/core/storage/TextParamPages.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/ByteIO.h"

TTextParamWriter::TTextParamWriter(Integer usable, Byte* first, std::function<Byte*()> next)
    : FUsable(usable), FPage(first), FNext(std::move(next)) {}

void TTextParamWriter::MakeRoom(Integer count) {
  // With 100 usable bytes and the position at 98, a 4-byte integer finds 2 left and goes to the
  // start of the next page; the 2 bytes stay unwritten.
  if (count <= FUsable - FPosition) return;
  FPage = FNext();
  FPosition = 0;
}

bool TTextParamWriter::WriteInteger(Integer value) {
  Byte bytes[4];
  StoreI32(bytes, value);
  return WriteBytes(bytes, 4);
}

bool TTextParamWriter::WriteBytes(const void* data, Integer count) {
  // Checked before MakeRoom, so a refused value takes no page from the chain.
  if (count < 0 || count > FUsable) return false;
  MakeRoom(count);
  if (count > 0) std::memcpy(FPage + FPosition, data, size_t(count));
  FPosition += count;
  return true;
}

TTextParamReader::TTextParamReader(Integer usable, const Byte* first, std::function<const Byte*()> next)
    : FUsable(usable), FPage(first), FNext(std::move(next)) {}

bool TTextParamReader::MakeRoom(Integer count) {
  // Once the chain has ended the page stays null, so later reads fail too, even one of 0 bytes.
  if (FPage == nullptr || count < 0 || count > FUsable) return false;
  if (count <= FUsable - FPosition) return true;
  FPage = FNext ? FNext() : nullptr;
  FPosition = 0;
  return FPage != nullptr;
}

bool TTextParamReader::ReadInteger(Integer& value) {
  Byte bytes[4];
  if (!ReadBytes(bytes, 4)) return false;
  value = LoadI32(bytes);
  return true;
}

bool TTextParamReader::ReadBytes(void* data, Integer count) {
  if (!MakeRoom(count)) return false;
  if (count > 0) std::memcpy(data, FPage + FPosition, size_t(count));
  FPosition += count;
  return true;
}

bool WriteTextParams(TTextParamWriter& writer, const std::vector<String>& stopWords, const TTextCharSet& spaceChars,
                     const TTextCharSet& includeChars) {
  if (!writer.WriteInteger(Integer(stopWords.size()))) return false;
  for (const String& word : stopWords) {
    // A word of 300 characters is cut to 255, and to 200 where a page has only 200 usable bytes.
    const Integer length = std::min(Integer(std::min<size_t>(word.size(), 255)), writer.GetUsable());
    if (!writer.WriteInteger(length) || !writer.WriteBytes(word.data(), length)) return false;
  }
  for (const TTextCharSet* set : {&spaceChars, &includeChars}) {
    if (!writer.WriteInteger(32) || !writer.WriteBytes(set->Bytes.data(), 32)) return false;
  }
  return true;
}

bool ReadTextParams(TTextParamReader& reader, std::vector<String>& stopWords, TTextCharSet& spaceChars,
                    TTextCharSet& includeChars) {
  // Words are added as they are read, so after a false return the list may hold the first of them.
  stopWords.clear();
  Integer count = 0;
  if (!reader.ReadInteger(count) || count < 0) return false;
  for (Integer i = 0; i < count; ++i) {
    Integer length = 0;
    if (!reader.ReadInteger(length) || length < 0 || length > 255) return false;
    String word(size_t(length), '\0');
    if (!reader.ReadBytes(word.data(), length)) return false;
    stopWords.push_back(std::move(word));
  }
  for (TTextCharSet* set : {&spaceChars, &includeChars}) {
    Integer length = 0;
    if (!reader.ReadInteger(length) || length != 32 || !reader.ReadBytes(set->Bytes.data(), 32)) return false;
  }
  return true;
}
