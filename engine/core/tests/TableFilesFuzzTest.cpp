// Garbled and truncated data and BLOB files: a few hundred seeded mutations of a
// small valid table, each opened, read and written. Every outcome must be success
// or an engine error; never a crash, a hang or another exception.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <vector>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/BlobFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ByteIO.h"

namespace {

// A file that can't be opened gives an empty vector, which the size checks in the test then catch.
std::vector<Byte> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(in), {});
}

// The old content is dropped, so a truncated image leaves no tail of the previous round's longer
// file behind it.
void WriteAll(const std::string& name, const std::vector<Byte>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Two BLOB fields, one plain and one with compression level 6, so that both ways of storing a
// value get fuzzed. The layout is computed last, once the types and sizes are set.
std::vector<TFieldDesc> FuzzFields() {
  std::vector<TFieldDesc> f(4);
  const Byte types[] = {FIELD_TYPE_INTEGER, FIELD_TYPE_STRING, FIELD_TYPE_BLOB, FIELD_TYPE_BLOB};
  const char* names[] = {"Id", "Name", "Memo", "Packed"};
  for (size_t i = 0; i < f.size(); ++i) {
    f[i].FieldNo = SmallInt(i + 1);
    f[i].FieldName = names[i];
    f[i].DataType = types[i];
  }
  f[1].Size = 10;
  f[3].CompressionLevel = 6;
  LayoutRecordFields(f.data(), Integer(f.size()));
  return f;
}

// The bytes run from seed to seed + 16 and repeat every 17, so values are easy to compress and
// differ by seed.
std::vector<Byte> Value(size_t size, Byte seed) {
  std::vector<Byte> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = Byte(seed + i % 17);
  return v;
}

// Starts from the first block and id the record already has, or from block 0 for a null field, and
// puts back what the write made of them. An empty value therefore empties the existing BLOB. Only
// the record bytes in memory change; storing them is up to the caller.
void WriteBlob(TBlobFile& blob, const TFieldDesc& field, Byte* record, const std::vector<Byte>& value) {
  TBlobBuffer b;
  b.FieldDesc = field;
  b.FirstBlock = IsFieldNull(field, record) ? 0 : GetBlobFirstBlock(field, record);
  b.BlobId = GetBlobFieldId(field, record);
  b.SetData(value.data(), Integer(value.size()));
  b.Modified = true;
  b.WriteToFile(blob);
  PutBlobField(field, record, b.FirstBlock, b.BlobId);
}

// Buffered content goes out before the headers, for both files.
void Flush(TDataFile& data, TBlobFile& blob) {
  data.FlushBuffers(false);
  blob.FlushBuffers(false);
  blob.WriteHeader(false);
  data.WriteHeader(false);
}

void BuildTable(const std::string& dataName, const std::string& blobName) {
  const std::vector<TFieldDesc> f = FuzzFields();
  TBufferedTable table;
  table.TableName = "fuzz";
  TDataFile data(&table);
  data.FileName = dataName;
  data.CreateFile();
  data.SetFieldDescriptors(f);
  data.SetHeaderInfo(0, 0, 0, 256, 4096, "fuzz", {}, false, 0);
  data.WriteFieldDescriptors();
  TBlobFile blob(&table, data);
  blob.FileName = blobName;
  blob.CreateFile();
  // The second BLOB takes the sizes in reverse and tripled, so small and large values meet in one
  // record: for i = 3 the plain one has 1500 bytes and the packed one 100 * 3 = 300.
  const size_t sizes[] = {0, 100, 700, 1500, 40};
  for (int i = 0; i < 5; ++i) {
    TBuffer* record = nullptr;
    ASSERT_TRUE(data.NewRecord(nullptr, record));
    Byte* r = record->GetDataPtr();
    PutIntegerField(f[0], r, i);
    PutStringField(f[1], r, "name" + std::to_string(i), 0);
    WriteBlob(blob, f[2], r, Value(sizes[i], Byte(i)));
    WriteBlob(blob, f[3], r, Value(sizes[4 - i] * 3, Byte(i + 50)));
    SetRecordID(r, data.NextRecordID());
    // The hash is taken last, when the fields, BLOB references and id are all in the record.
    SetRecordHash(r, data.RecordHash(r));
    data.IncRecordCount();
    data.ReleaseBuffer(record);
  }
  // Leaves deleted records and emptied BLOBs in the table for the mutations to hit. The BLOBs are
  // emptied first, while the record still holds their references.
  for (Integer n : {2, 4}) {
    TBuffer* record = nullptr;
    ASSERT_TRUE(data.GetBuffer(nullptr, 0, n, false, 0, record));
    Byte* r = record->GetDataPtr();
    for (int k = 2; k < 4; ++k) WriteBlob(blob, f[size_t(k)], r, {});
    data.FreeRecord(record);
    data.DecRecordCount();
    data.ReleaseBuffer(record);
  }
  Flush(data, blob);
}

// Opens, reads every record and BLOB, then inserts a record with BLOBs and empties
// one BLOB of the first live record.
void Exercise(const std::string& dataName, const std::string& blobName) {
  TBufferedTable table;
  TDataFile data(&table);
  data.FileName = dataName;
  data.Open();
  TBlobFile blob(&table, data);
  blob.FileName = blobName;
  blob.Open();
  const std::vector<TFieldDesc>& f = data.GetFieldDescs();
  std::vector<Byte> r(size_t(data.GetRecordLength()));
  // A garbled header can claim a huge number of records; the cap keeps each round short.
  const Integer count = std::min(data.GetPhysicalCount(), 20);
  Integer live = 0;
  for (Integer n = 1; n <= count; ++n) {
    if (!data.ReadRecord(nullptr, n, r.data()) || IsRecordDeleted(r.data())) continue;
    // Record numbers start at 1, so 0 means that no live record was found.
    if (live == 0) live = n;
    for (const TFieldDesc& field : f) {
      if (field.DataType != FIELD_TYPE_BLOB || IsFieldNull(field, r.data())) continue;
      TBlobBuffer b;
      b.FieldDesc = field;
      b.FirstBlock = GetBlobFirstBlock(field, r.data());
      b.BlobId = GetBlobFieldId(field, r.data());
      b.ReadFromFile(blob);
    }
  }
  TBuffer* record = nullptr;
  if (!data.NewRecord(nullptr, record)) return;
  // A copy, because the buffer is released before the BLOBs are written.
  std::vector<Byte> image(record->GetDataPtr(), record->GetDataPtr() + record->GetSize());
  data.ReleaseBuffer(record);
  for (const TFieldDesc& field : f)
    if (field.DataType == FIELD_TYPE_BLOB) WriteBlob(blob, field, image.data(), Value(800, 3));
  // Read again, since the loop left r holding the last record it read.
  if (live != 0 && data.ReadRecord(nullptr, live, r.data())) {
    for (const TFieldDesc& field : f)
      if (field.DataType == FIELD_TYPE_BLOB) WriteBlob(blob, field, r.data(), {});
  }
  Flush(data, blob);
}

}  // namespace

TEST(TableFilesFuzz, MutatedFilesFailCleanly) {
  TestFolder dir;
  const std::string dataName = dir / "fuzz.dat";
  const std::string blobName = dir / "fuzz.blb";
  // An ASSERT inside BuildTable ends only that function; this stops the test as well.
  ASSERT_NO_FATAL_FAILURE(BuildTable(dataName, blobName));
  const std::vector<Byte> goodData = ReadAll(dataName);
  const std::vector<Byte> goodBlob = ReadAll(blobName);
  ASSERT_GT(goodData.size(), 512u + 4 * 768);
  ASSERT_GT(goodBlob.size(), 512u + 256);
  // The undamaged table must pass first, or the failures below would prove nothing. The good
  // images are taken before this call because it writes to both files.
  ASSERT_NO_THROW(Exercise(dataName, blobName));

  // The fixed seed gives the same build the same mutations on each run, so a reported round can be
  // reached again.
  std::mt19937 random(20240611);
  const Integer extremes[] = {0, -1, 1, 2, 3, 7, 255, 65535, 65536, INT_MAX, INT_MIN, 0x01000000};
  int failures = 0, successes = 0;
  for (int round = 0; round < 300; ++round) {
    const bool blobSide = random() % 2 == 0;
    std::vector<Byte> bytes = blobSide ? goodBlob : goodData;
    // Most mutations hit the headers and the first descriptors or blocks.
    const size_t hot = std::min<size_t>(bytes.size(), blobSide ? 512 + 3 * 256 : 512 + 4 * 768 + 128);
    auto position = [&](size_t width) {
      // Three draws in four stay in the hot part. Taking off the width keeps a multi-byte value
      // inside the file: with 1280 hot bytes and width 4, the last offset is 1275.
      const size_t span = (random() % 4 != 0 ? hot : bytes.size()) - width;
      return size_t(random() % span);
    };
    switch (random() % 3) {
      case 0:
        // One to six hits; the mask is never 0, so each hit changes its byte.
        for (int k = 1 + int(random() % 6); k > 0; --k) bytes[position(1)] ^= Byte(1 + random() % 255);
        break;
      case 1:
        StoreI32(&bytes[position(4)], extremes[random() % std::size(extremes)]);
        break;
      default:
        // The new length is below the old one and may be 0.
        bytes.resize(size_t(random() % bytes.size()));
        break;
    }
    WriteAll(blobSide ? blobName : dataName, bytes);
    // The previous round wrote to both files, so the other one is restored too and each round
    // starts with a single damaged file.
    WriteAll(blobSide ? dataName : blobName, blobSide ? goodData : goodBlob);
    try {
      Exercise(dataName, blobName);
      ++successes;
    } catch (const EZDBEngineError&) {
      ++failures;
    } catch (const std::exception& e) {
      // Any other standard exception fails the test, but the remaining rounds still run.
      ADD_FAILURE() << "round " << round << ": " << e.what();
    }
  }
  // Both outcomes occur, so the mutations neither all miss nor all break the files.
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}
