#pragma once
// The byte stream of the text-index parameters over a chain of kind-4 pages:
// stop-word count, each word's length and characters, then the space and the
// include character sets, each after its length. No value straddles two pages:
// one that does not fit in the rest of a page starts the next page of the chain.
#include <functional>
#include <vector>

#include "engine/core/text/TextWords.h"
#include "platform/rtl/Types.h"

class TTextParamWriter {
 public:
  // usable: the data bytes of a page; next gives the data area of the next page
  // of the chain, taking and linking a new one at its end.
  TTextParamWriter(Integer usable, Byte* first, std::function<Byte*()> next);
  // False, with nothing written, when the value is larger than a page.
  bool WriteInteger(Integer value);
  bool WriteBytes(const void* data, Integer count);
  Integer GetUsable() const { return FUsable; }

 private:
  void MakeRoom(Integer count);
  Integer FUsable;
  Byte* FPage;
  Integer FPosition = 0;
  std::function<Byte*()> FNext;
};

class TTextParamReader {
 public:
  // next gives the data area of the next page of the chain, nullptr at its end.
  TTextParamReader(Integer usable, const Byte* first, std::function<const Byte*()> next);
  // False when the value is not there: past the chain's end or larger than a page.
  bool ReadInteger(Integer& value);
  bool ReadBytes(void* data, Integer count);

 private:
  bool MakeRoom(Integer count);
  Integer FUsable;
  const Byte* FPage;
  Integer FPosition = 0;
  std::function<const Byte*()> FNext;
};

// Words are cut to 255 characters and to the usable size of a page; false when
// a page cannot hold even a set.
bool WriteTextParams(TTextParamWriter& writer, const std::vector<String>& stopWords, const TTextCharSet& spaceChars,
                     const TTextCharSet& includeChars);
// False on a negative count, a set length other than 32 or a value that is not there.
bool ReadTextParams(TTextParamReader& reader, std::vector<String>& stopWords, TTextCharSet& spaceChars,
                    TTextCharSet& includeChars);
