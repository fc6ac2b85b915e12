// Parameters in the engine's record form, and the legacy stored form of the "Data" property.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/components/ZDBCollectionUpdate.h"
#include "engine/components/ZDBHookConsts.h"
#include "engine/components/ZDBParamTypes.h"
#include "engine/components/ZDBParams.h"
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace detail {
namespace {

// Limits the name as ToEngineRecord writes it into a descriptor. A longer name is cut to its first
// 60 bytes, so two names that differ only after that become equal in the record.
constexpr size_t MaxParamNameLength = 60;
// Room for the widest native value (BCD) whatever size a descriptor claims.
constexpr size_t MinValueRoom = 64;

// These types keep their stored bytes whole: ReadData passes them to SetBlobData with an explicit
// length, while other types go through SetData, which is given a padded native buffer and no
// length.
bool CarriedAsBlobData(TFieldType t) {
  return t == ftBlob || t == ftGraphic || t == ftFmtMemo || t == ftParadoxOle || t == ftDBaseOle ||
         t == ftTypedBinary || t == ftMemo;
}

Cardinal ReadStreamU32(TStream* stream) {
  Byte bytes[4];
  stream->ReadBuffer(bytes, 4);
  return LoadU32(bytes);
}

Byte ReadStreamByte(TStream* stream) {
  Byte b = 0;
  stream->ReadBuffer(&b, 1);
  return b;
}

// A stored length never asks for more than the stream still holds.
std::vector<Byte> ReadStreamBytes(TStream* stream, Cardinal length) {
  // Checked before the vector is allocated, so a damaged length such as 0xFFFFFFFF ends in a read
  // error and not in a huge allocation. Int64 keeps the comparison with the stream's size and
  // position signed and wide enough.
  if (Int64(length) > stream->GetSize() - stream->GetPosition()) throw EReadError("Stream read error");
  std::vector<Byte> bytes(length);
  if (length > 0) stream->ReadBuffer(bytes.data(), length);
  return bytes;
}

}  // namespace
}  // namespace detail

// Works in two passes: the first asks each parameter for its type and size and adds up the record,
// the second fills the slots. A slot is one flag byte followed by Size value bytes, so sizes 4 and
// 8 give a record of 5 + 9 = 14 bytes with offsets 0 and 5.
Word TZDBParams::ToEngineRecord(TParamBlock& Block) const {
  Block.Clear();
  // The result is a Word, so parameters beyond 65535 are not carried.
  const Integer count = std::min<Integer>(GetCount(), 0xFFFF);
  if (count == 0) return 0;
  struct TSlot {
    Byte Type, SubType;
    Word Size;
  };
  std::vector<TSlot> slots(static_cast<size_t>(count));
  size_t recordSize = 0;
  for (Integer i = 0; i < count; ++i) {
    TSlot& s = slots[size_t(i)];
    Items(i)->GetEngineType(s.Type, s.SubType, s.Size);
    if (s.Type == 0) DatabaseErrorFmt(SZDBNoParamType, nullptr, Items(i)->GetName());
    recordSize += size_t(s.Size) + 1;
  }
  // Offsets are 16-bit: a block that cannot address its values is refused, not wrapped.
  if (recordSize > 0xFFFF) DatabaseErrorFmt(SZDBUnsupportedParamType, nullptr, Items(count - 1)->GetName());
  // The zero fill matters: the slot of a null parameter is not written apart from its flag and
  // must not carry stray bytes.
  Block.Record.assign(recordSize, 0);
  // One entry per parameter, empty for those that are not BLOBs, so that a parameter's index also
  // finds its BLOB bytes.
  Block.Blobs.resize(size_t(count));
  size_t offset = 0;
  for (Integer i = 0; i < count; ++i) {
    const TZDBParam* param = Items(i);
    const TSlot& s = slots[size_t(i)];
    TFieldDesc desc;
    desc.FieldNo = SmallInt(i + 1);
    desc.FieldName = param->GetName().substr(0, detail::MaxParamNameLength);
    desc.DataType = s.Type;
    desc.SubType = s.SubType;
    desc.Size = s.Size;
    desc.PhysicalSize = s.Size;
    if (s.Type == FIELD_TYPE_BCD) desc.Decimals = desc.PhysicalDecimals = 4;
    desc.Offset = Word(offset);
    Byte* slot = Block.Record.data() + offset;
    bool notNull = !param->IsNull();
    if (notNull) {
      if (s.Type == FIELD_TYPE_BLOB) {
        // The bytes themselves, also for a long text: no terminator travels.
        const String bytes = param->GetAsString();
        Block.Blobs[size_t(i)].assign(bytes.begin(), bytes.end());
        // A BLOB slot holds a length at value offset 0 and a reference at value offset 4, which
        // needs a Size of at least 8. The reference counts from 1, so the third parameter stores 3
        // and finds its bytes in Blobs[2]; 0 is left to mean no bytes.
        StoreU32(slot + 1, Cardinal(bytes.size()));
        StoreU32(slot + 5, Cardinal(i + 1));
      } else {
        // GetData receives no buffer size, so the room must cover the widest value and not just
        // the size in the descriptor.
        std::vector<Byte> value(std::max<size_t>(size_t(s.Size) + 1, detail::MinValueRoom), 0);
        param->GetData(value.data());
        if (s.Type == FIELD_TYPE_STRING) {
          // Trailing blanks are dropped except for fixed-length text: "ab  " travels as "ab" with
          // zeros behind it. Text with nothing left, such as "" or three blanks in a non-fixed
          // type, is sent as null.
          size_t length = strnlen(reinterpret_cast<const char*>(value.data()), s.Size);
          if (s.SubType != FIELD_SUBTYPE_FIXED_CHAR)
            while (length > 0 && value[length - 1] == ' ') value[--length] = 0;
          if (length == 0) notNull = false;
        }
        std::memcpy(slot + 1, value.data(), s.Size);
      }
    }
    slot[0] = notNull ? 1 : 0;
    Block.Params.push_back(desc);
    // Must advance exactly as recordSize was summed in the first pass, or the slots would run past
    // the record.
    offset += size_t(s.Size) + 1;
  }
  return Word(count);
}

void TZDBParams::FromRecord(const std::vector<TFieldDesc>& Descs, const Byte* Record, size_t RecordSize,
                            const TBlobSource& Blobs) {
  TZDBCollectionUpdate update(this);
  Clear();
  for (size_t i = 0; i < Descs.size(); ++i) {
    const TFieldDesc& d = Descs[i];
    TZDBParam* param = AddParam();
    param->SetName(d.FieldName);
    param->SetDataType(FieldTypeOfEngineType(d.DataType, d.SubType));
    const size_t width = size_t(d.PhysicalSize) + 1;
    // Offset and width are checked before any byte of the slot is read. With Offset 5 and
    // PhysicalSize 4 the slot takes bytes 5 to 9, so the record needs at least 10.
    if (size_t(d.Offset) + width > RecordSize) throw EDatabaseError("Parameter value lies outside the parameter record");
    const Byte* slot = Record + d.Offset;
    // A null parameter keeps its name and type and gets no value.
    if (slot[0] == 0) continue;
    if (d.DataType == FIELD_TYPE_BLOB) {
      if (d.PhysicalSize < 8) continue;
      const Cardinal length = LoadU32(slot + 1);
      const Byte* bytes = Blobs(Integer(i), slot + 1, length);
      // When the source finds no bytes the length is set to 0 too, so a null pointer is not paired
      // with a stored length.
      param->SetBlobData(bytes, bytes != nullptr ? Integer(length) : 0);
      continue;
    }
    // The value copied with a terminator behind it, so text reads stop inside the slot.
    std::vector<Byte> value(std::max(width, detail::MinValueRoom), 0);
    std::memcpy(value.data(), slot + 1, d.PhysicalSize);
    param->SetData(value.data());
  }
}

void TZDBParams::FromEngineRecord(const TParamBlock& Block) {
  FromRecord(Block.Params, Block.Record.data(), Block.Record.size(),
             [&Block](Integer, const Byte* value, Cardinal length) -> const Byte* {
               // Reverses what ToEngineRecord stored: the reference counts from 1 and is checked
               // against Blobs before use. A length greater than the referenced bytes also gives
               // no value.
               const Cardinal reference = LoadU32(value + 4);
               if (reference == 0 || reference > Block.Blobs.size()) return nullptr;
               const std::vector<Byte>& bytes = Block.Blobs[reference - 1];
               return length <= bytes.size() ? bytes.data() : nullptr;
             });
}

void TZDBParams::FromEngineRecord(Word Count, const Byte* const* Descriptors, const Byte* Record) {
  std::vector<TFieldDesc> descs;
  // A null descriptor ends the list early, even when Count promises more.
  for (Word i = 0; i < Count && Descriptors[i] != nullptr; ++i) descs.push_back(ReadFieldDesc(Descriptors[i]));
  FromRecord(descs, Record, std::numeric_limits<size_t>::max(),
             [&descs](Integer i, const Byte* value, Cardinal) -> const Byte* {
               // An in-process call hands over the address of the bytes.
               if (descs[size_t(i)].PhysicalSize < 4 + sizeof(const Byte*)) return nullptr;
               // Copied with memcpy because the address can lie unaligned in the record. With
               // 8-byte pointers the check above asks for a PhysicalSize of at least 12.
               const Byte* bytes = nullptr;
               std::memcpy(&bytes, value + 4, sizeof(bytes));
               return bytes;
             });
}

void TZDBParams::ReadData(TStream* Stream) {
  TZDBCollectionUpdate update(this);
  Clear();
  // Layout: a count, then for each parameter a name length, the name, a type byte, a value length
  // and value unless the type is 0, a null flag and a bound flag. The reads must keep this order,
  // since nothing in the stream marks where a field begins.
  const Cardinal count = detail::ReadStreamU32(Stream);
  for (Cardinal i = 0; i < count; ++i) {
    const std::vector<Byte> name = detail::ReadStreamBytes(Stream, detail::ReadStreamU32(Stream));
    TZDBParam* param = AddParam();
    param->SetName(String(name.begin(), name.end()));
    const Byte type = detail::ReadStreamByte(Stream);
    // Tested as a plain byte before the cast, so that no number above the last known type becomes
    // a TFieldType.
    if (type > ftFMTBcd) throw EReadError("Stream read error");
    param->SetDataType(TFieldType(type));
    if (type != 0) {
      std::vector<Byte> value = detail::ReadStreamBytes(Stream, detail::ReadStreamU32(Stream));
      if (detail::CarriedAsBlobData(TFieldType(type))) {
        param->SetBlobData(value.data(), Integer(value.size()));
      } else {
        // Adds at least one zero behind the value, so text ends inside the buffer, and gives
        // fixed-size types their full room: 5 stored bytes become 64, 100 become 101.
        value.resize(std::max(value.size() + 1, detail::MinValueRoom), 0);
        param->SetData(value.data());
      }
    }
    if (detail::ReadStreamByte(Stream) != 0) param->SetValue(TVariant::Null());
    // Set last, so the stored flag stands whatever the setters above did to it.
    param->SetBound(detail::ReadStreamByte(Stream) != 0);
  }
}
