/*
 * Describes cursor requests and replies as ordered item lists and checks packets against them.
 * Small builder functions make the items, one function per family lists its requests, and the
 * catalogue merges the families with the maintenance requests on first use, sorted by code. For a
 * packet, SplitWireItems turns the body into a list of item lengths, and MatchesWireItems compares
 * that list with a catalogue entry for the peer's version. The comparison sees lengths, not
 * contents, so counts and flags inside items are not checked here. The two position lists are
 * copied into many entries and must be initialised before the catalogue is first built.
 */
#include "engine/cursor/CursorWire.h"

#include <algorithm>
#include <cstring>

#include "engine/core/codec/RequestCodes.h"
#include "platform/rtl/ByteIO.h"

namespace detail {
namespace {

// Leaves both version limits at 0 and Repeated false, so the item is expected exactly once from
// peers of version 0 and up. Items with a version limit are written out as full initialisers
// instead.
TWireItem F(const char* name, Integer width) { return {name, TWireWidth::Fixed, width}; }
// Width stays 0 for this and the next three kinds; ItemFits reads Width for Fixed items only.
TWireItem Text(const char* name) { return {name, TWireWidth::Text}; }
TWireItem Key(const char* name) { return {name, TWireWidth::Key}; }
TWireItem Rec(const char* name) { return {name, TWireWidth::Record}; }
TWireItem Bytes(const char* name) { return {name, TWireWidth::Bytes}; }
// Works on its own copy, so an item used elsewhere as a single one is not changed.
TWireItem Many(TWireItem item) {
  item.Repeated = true;
  return item;
}

// The order of the parts is the wire order, and an empty part adds nothing. Join({P, {F("filter",
// 4)}}) gives four items: key, bof, eof, filter.
std::vector<TWireItem> Join(std::initializer_list<std::vector<TWireItem>> parts) {
  std::vector<TWireItem> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace
}  // namespace detail

// The header's extern declaration is what makes this visible to other sources; a const at
// namespace scope would otherwise be local to this one.
const std::vector<TWireItem> WirePositionSent = {detail::Key("position key"), detail::F("bof", 1),
                                                 detail::F("eof", 1)};

// With a 20-byte key the item lengths are 4, 4, 4, 4, 4, 8, 4, 20, 1, 1: 54 bytes of data, or 94
// on the wire once each item has its 4-byte length in front.
const std::vector<TWireItem> WirePositionReceived = {
    detail::F("record number", 4),   detail::F("physical record", 4),  detail::F("record count", 4),
    detail::F("physical count", 4),  detail::F("last autoinc", 4),     detail::F("last updated", 8),
    detail::F("table record count", 4), detail::Key("position key"), detail::F("bof", 1),
    detail::F("eof", 1)};

namespace detail {
namespace {

// Opening a cursor and the requests that move it.
std::vector<TWireRequest> NavigationRequests() {
  const auto& P = WirePositionSent;
  const auto& R = WirePositionReceived;
  // An entry with an empty list matches only a packet part without items, since MatchFrom wants
  // both lists to end together.
  return {
    {REQUEST_CREATECURSOR, "create cursor", {F("database", 4)}, {F("cursor", 4)}},
    {REQUEST_OPENCURSOR,
     "open cursor",
     {Text("table name"), F("exclusive", 1), F("read only", 1)},
     // The layout items come first when the client is the table's first sharer.
     Join({{F("layout", 0)}, R, {F("index number", 1)}})},
    {REQUEST_CLOSECURSOR, "close cursor", {}, {}},
    {REQUEST_FREECURSOR, "free cursor", {}, {}},
    {REQUEST_SETTOBEGIN, "set to begin", {}, R},
    {REQUEST_SETTOEND, "set to end", {}, R},
    {REQUEST_SETTORECNO, "set to record number", {F("record number", 4)}, R},
    {REQUEST_SETTOCURSOR, "set to cursor", Join({P, {F("other cursor", 4)}, P}), R},
    {REQUEST_GETCURRECORD,
     "get current record",
     Join({P, {Rec("record"), F("lock", 1)}}),
     Join({{F("result", 2)}, R, {Rec("record")}})},
    {REQUEST_CLONECURRECORD, "clone current record", P, Join({{F("result", 2)}, R, {Rec("record")}})},
    // The reply is a read-ahead block: per record its result, position and record.
    {REQUEST_GETNEXTRECORD,
     "get next record",
     Join({P, {F("read ahead", 4)}}),
     Join({{Many(F("result", 2))}, R, {Rec("record")}})},
    {REQUEST_GETPRIORRECORD,
     "get prior record",
     Join({P, {F("read ahead", 4)}}),
     Join({{Many(F("result", 2))}, R, {Rec("record")}})},
    {REQUEST_REFRESH, "refresh", P, R},
    {REQUEST_SETTOBOOKMARK,
     "set to bookmark",
     {Key("bookmark"), F("restore", 1), F("read lock held", 1)},
     Join({{F("found", 1)}, R})},
  };
}

// Record edits, searches, ranges and locks.
std::vector<TWireRequest> RecordRequests() {
  const auto& P = WirePositionSent;
  const auto& R = WirePositionReceived;
  // Count, then per modified buffer its server handle, auto-free flag, size and bytes.
  const std::vector<TWireItem> changedBlobs = {F("blob count", 4), Many(Bytes("blob item"))};
  // Find and locate replies end in a repeated record so that the record may be absent: 11 lengths
  // (found and the ten position items) match as well as 12. In the same way an append without
  // modified BLOB buffers ends at the blob count.
  return {
    {REQUEST_APPENDRECORD,
     "append record",
     Join({P, {Rec("record"), F("reposition", 1)}, changedBlobs}),
     R},
    {REQUEST_MODIFYRECORD,
     "modify record",
     Join({P, {Rec("record"), F("unlock", 1), F("reposition", 1)}, changedBlobs}),
     R},
    {REQUEST_DELETERECORD, "delete record", Join({P, {Rec("record"), F("reposition", 1)}}), R},
    {REQUEST_CANCELRECORD, "cancel record", {}, {}},
    {REQUEST_FLUSHBUFFERS,
     "flush buffers",
     {F("force", 1), F("drop", 1), F("data changed", 1), F("index changed", 1), F("blobs changed", 1)},
     {}},
    {REQUEST_FLUSHOSBUFFERS, "flush os buffers", {}, {}},
    {REQUEST_FIND,
     "find",
     Join({P, {Key("key"), F("field count", 4), F("nearest", 1), F("partial length", 2), F("want record", 1)}}),
     Join({{F("found", 1)}, R, {Many(Rec("record"))}})},
    {REQUEST_LOCATE,
     "locate",
     Join({P,
           {F("field count", 2), F("fields", 256), Rec("values"), F("case insensitive", 1),
            F("partial length", 2), F("want record", 1)}}),
     Join({{F("found", 1)}, R, {Many(Rec("record"))}})},
    {REQUEST_SETRANGE,
     "set range",
     Join({P, {Key("start key"), F("start fields", 4), Key("end key"), F("end fields", 4)}}),
     R},
    {REQUEST_RESETRANGE, "reset range", P, R},
    {REQUEST_LOCKTABLE, "lock table", {}, R},
    {REQUEST_UNLOCKTABLE, "unlock table", {}, {}},
    {REQUEST_UNLOCKRECORD, "unlock record", Join({P, {F("record number", 4)}}), {}},
    {REQUEST_LOCKSEMAPHORE, "lock semaphore", {F("semaphore", 4)}, {F("locked", 1)}},
    {REQUEST_UNLOCKSEMAPHORE, "unlock semaphore", {F("semaphore", 4)}, {F("unlocked", 1)}},
  };
}

// The table as a whole, its header and its indexes.
std::vector<TWireRequest> TableRequests() {
  const auto& P = WirePositionSent;
  const auto& R = WirePositionReceived;
  // Stop-word count (-1: none), the words, the space and include sets as text.
  const std::vector<TWireItem> textParams = {F("stop word count", 4), Many(Text("stop word")), Text("space chars"),
                                             Text("include chars")};
  // The "data lost" flag is asked for from DataLostFlagVersion on. An add index request from a
  // peer at 42400 therefore has five items (three of position, index, progress), and one from a
  // peer at 42500 has six.
  return {
    {REQUEST_SETINDEXNAME, "set index name", Join({P, {Text("index name")}}), R},
    {REQUEST_GETDATAHEADER, "get data header", {Text("table name")}, {F("header", 512), Text("password")}},
    {REQUEST_TABLESIZE, "table size", {}, {F("size", 8)}},
    {REQUEST_CREATETABLE,
     "create table",
     Join({{Text("table name"), F("temporary", 1), F("locale", 4), F("user major", 2), F("user minor", 2),
            F("encrypted", 1), Text("password"), Text("description"), F("index page size", 4),
            F("blob block size", 4), F("last autoinc", 4)},
           textParams,
           {F("replace", 1), F("field count", 2), Many(F("field", 768)), F("index count", 1),
            Many(F("index", 768))}}),
     {}},
    {REQUEST_EMPTYTABLE, "empty table", {}, R},
    {REQUEST_DELETETABLE, "delete table", {Text("table name")}, {}},
    {REQUEST_RENAMETABLE, "rename table", {Text("table name"), Text("new name")}, {}},
    {REQUEST_ADDPRIMARYINDEX,
     "add primary index",
     Join({P, {F("index", 768), F("progress", 1), {"data lost", TWireWidth::Fixed, 1, DataLostFlagVersion}}}),
     R},
    {REQUEST_ADDSECONDARYINDEX,
     "add secondary index",
     Join({P, {F("index", 768), F("progress", 1), {"data lost", TWireWidth::Fixed, 1, DataLostFlagVersion}}}),
     R},
    {REQUEST_DELETEINDEX, "delete index", Join({P, {Text("index name")}}), R},
    {REQUEST_DELETEALLINDEXES, "delete all indexes", P, R},
    {REQUEST_TEXTINDEXPARAMS, "text index params", {}, textParams},
  };
}

// Two version limits meet here. The spare byte has an upper limit, so it drops out for newer
// peers, while the filter time has a lower one, so it is missing for older peers.
std::vector<TWireRequest> BlobAndFilterRequests() {
  const auto& P = WirePositionSent;
  const auto& R = WirePositionReceived;
  // Older peers put one unused byte before a filter's estimate flag.
  const TWireItem spareByte{.Name = "spare", .Kind = TWireWidth::Fixed, .Width = 1,
                            .BeforeVersion = FilterSpareByteVersion};
  // An expression filter request has six items from a peer at 41000, spare byte included, and five
  // from one at 41100. The reply to an activation has eleven items at 40600 or later, filter time
  // first, and the ten position items before that.
  return {
    {REQUEST_OPENBLOB,
     "open blob",
     {F("field", 2), Rec("record"), F("mode", 1), F("physical", 1), F("auto free", 1)},
     {Rec("record"), F("size", 4), Many(Bytes("bytes"))}},
    {REQUEST_FREEBLOB, "free blob", {F("field", 2), Rec("record"), F("physical", 1), F("pass through", 1)}, {}},
    {REQUEST_FREEALLBLOBS, "free all blobs", {}, {}},
    {REQUEST_ADDEXPRFILTER,
     "add expression filter",
     {F("tree size", 4), Bytes("tree"), F("owns tree", 1), F("incremental", 1), spareByte, F("estimate", 1)},
     {F("filter", 4), F("level", 1)}},
    {REQUEST_ADDCALLBACKFILTER,
     "add callback filter",
     {F("incremental", 1), spareByte, F("estimate", 1)},
     {F("filter", 4)}},
    {REQUEST_DROPFILTER, "drop filter", Join({P, {F("filter", 4)}}), R},
    {REQUEST_ACTIVATEFILTER,
     "activate filter",
     Join({P, {F("filter", 4)}}),
     Join({{{"filter time", TWireWidth::Fixed, 8, FilterTimeVersion}}, R})},
    {REQUEST_DEACTIVATEFILTER, "deactivate filter", Join({P, {F("filter", 4)}}), R},
  };
}

std::vector<TWireRequest> RecordBlockRequests() {
  const auto& R = WirePositionReceived;
  // A block read's reply: result, position, count, then each slot's record and key.
  const std::vector<TWireItem> blockReply =
      Join({{F("result", 2)}, R, {F("count", 4), Many(Rec("record")), Many(Key("key"))}});
  const std::vector<TWireItem> fieldEntries = {Many(Bytes("field value"))};
  // Two repeated items side by side mean one run of each: two slots match as record, record, key,
  // key. Should the key size equal the record size, more than one split of the runs fits, which
  // does not alter the yes or no answer.
  return {
    {REQUEST_READNEXTRECORDBLOCK, "read next record block", {F("count", 4)}, blockReply},
    {REQUEST_READPRIORRECORDBLOCK, "read prior record block", {F("count", 4)}, blockReply},
    {REQUEST_READFIRSTRECORDBLOCK, "read first record block", {F("count", 4)}, blockReply},
    {REQUEST_READLASTRECORDBLOCK, "read last record block", {F("count", 4)}, blockReply},
    {REQUEST_READABSOLUTERECORDBLOCK,
     "read absolute record block",
     {F("record number", 4), F("count", 4)},
     blockReply},
    {REQUEST_READBOOKMARKRECORDBLOCK,
     "read bookmark record block",
     {F("offset", 4), Key("bookmark"), F("return", 1), F("count", 4)},
     blockReply},
    {REQUEST_REFRESHRECORDBLOCK,
     "refresh record block",
     {F("count", 4), Many(Rec("record")), Many(Key("key"))},
     Join({R, {Many(Rec("record")), Many(Key("key"))}})},
    {REQUEST_ADDRECORDBLOCK,
     "add record block",
     Join({{Rec("record"), Key("key")}, fieldEntries}),
     Join({R, {F("count", 4), Rec("record"), Key("key")}})},
    {REQUEST_UPDATERECORDBLOCK,
     "update record block",
     Join({{Rec("record"), Key("key")}, fieldEntries}),
     Join({R, {F("count", 4), Rec("record"), Key("key")}})},
    {REQUEST_DELETERECORDBLOCK,
     "delete record block",
     {F("count", 4), Many(Rec("record")), Many(Key("key"))},
     Join({R, {F("deleted", 4), Many(Rec("record"))}})},
  };
}

}  // namespace
}  // namespace detail

// The list is built on the first call, under the language's guarantee of one initialisation even
// with several threads, and is never changed after that. Pointers and references into it stay
// valid for as long as the static lives.
const std::vector<TWireRequest>& CursorWireCatalogue() {
  static const std::vector<TWireRequest> catalogue = [] {
    std::vector<TWireRequest> c;
    for (const auto& family : {detail::NavigationRequests(), detail::RecordRequests(), detail::TableRequests(),
                               detail::BlobAndFilterRequests(), detail::RecordBlockRequests(),
                               MaintenanceWireRequests()})
      c.insert(c.end(), family.begin(), family.end());
    // The codes must be distinct: std::sort does not keep equal elements in order, so with a
    // duplicate code it would be open which entry FindCursorWireRequest meets first.
    std::sort(c.begin(), c.end(), [](const TWireRequest& a, const TWireRequest& b) { return a.Code < b.Code; });
    return c;
  }();
  return catalogue;
}

// A plain scan that does not depend on the sorting. The result points into the shared catalogue
// and must not be freed.
const TWireRequest* FindCursorWireRequest(Word code) {
  for (const TWireRequest& r : CursorWireCatalogue())
    if (r.Code == code) return &r;
  return nullptr;
}

// Compares the whole name, case included, and returns the first hit, so a later item of the same
// name is not reachable this way. The pointer is good only while the caller's list lives
// unchanged.
const TWireItem* FindWireItem(const std::vector<TWireItem>& items, const char* name) {
  for (const TWireItem& item : items)
    if (std::strcmp(item.Name, name) == 0) return &item;
  return nullptr;
}

// The codes are written as numbers, so a changed constant in RequestCodes.h does not carry over to
// this list.
bool IsNonPositioningRequest(Word code) {
  static constexpr Word codes[] = {310, 320, 400, 410, 420, 430, 440, 640, 650,
                                   660, 670, 680, 690, 700, 710, 720, 730, 780};
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

namespace detail {
namespace {

bool ItemFits(const TWireItem& item, Integer length, Integer keySize, Integer recordSize) {
  switch (item.Kind) {
    case TWireWidth::Fixed:
      return length == item.Width;
    case TWireWidth::Text:
      // Lengths arrive unsigned and are stored as signed, so the lower bound also turns away one
      // that became negative in the conversion.
      return length >= 0 && length <= 255;
    case TWireWidth::Key:
      return length == keySize;
    case TWireWidth::Record:
      return length == recordSize;
    case TWireWidth::Bytes:
      return length >= 0;
  }
  // Reached only with a kind outside the enum; such an item fits nothing.
  return false;
}

}  // namespace
}  // namespace detail

namespace detail {
namespace {

// Repeated items take as many as they can, giving back when the rest would not match.
bool MatchFrom(const std::vector<TWireItem>& items, size_t item, const std::vector<Integer>& lengths, size_t at,
               Integer keySize, Integer recordSize, Int64 peerVersion) {
  while (item < items.size() && !WireItemApplies(items[item], peerVersion)) ++item;
  // Both lists must end together: a length left over is as much a mismatch as an item left over.
  if (item == items.size()) return at == lengths.size();
  const TWireItem& spec = items[item];
  // A single item has one way to match, so a failure further on is returned straight to the
  // nearest repeated item before it, which then tries a shorter run.
  if (!spec.Repeated) {
    return at < lengths.size() && ItemFits(spec, lengths[at], keySize, recordSize) &&
           MatchFrom(items, item + 1, lengths, at + 1, keySize, recordSize, peerVersion);
  }
  size_t last = at;
  while (last < lengths.size() && ItemFits(spec, lengths[last], keySize, recordSize)) ++last;
  // Tries the longest run first, then shorter ones down to none; the test before the decrement
  // lets the unsigned counter include 0. For stop word count, stop words, space chars and include
  // chars with lengths 4, 3, 5, 1, 2, the stop words first take 3, 5, 1, 2, then give back two,
  // leaving two words and one length for each set.
  for (size_t stop = last + 1; stop-- > at;)
    if (MatchFrom(items, item + 1, lengths, stop, keySize, recordSize, peerVersion)) return true;
  return false;
}

}  // namespace
}  // namespace detail

// A Request list starts after the cursor handle, so the handle's length must not be among the
// lengths passed in.
bool MatchesWireItems(const std::vector<TWireItem>& items, const std::vector<Integer>& lengths, Integer keySize,
                      Integer recordSize, Int64 peerVersion) {
  return detail::MatchFrom(items, 0, lengths, 0, keySize, recordSize, peerVersion);
}

// The packet must have at least `end` readable bytes, counted from its start and not from the
// body. A body with no items gives true and an empty list. On false the list still holds the
// lengths read so far and should not be used.
bool SplitWireItems(const Byte* packet, Cardinal end, std::vector<Integer>& lengths) {
  lengths.clear();
  Cardinal at = 27;
  while (at < end) {
    // The loop condition keeps `at` below `end`, so this difference cannot wrap.
    if (end - at < 4) return false;
    const Cardinal n = LoadU32(packet + at);
    at += 4;
    // Compared by subtraction because at + n could wrap: with n = 0xFFFFFFFF the sum would be at -
    // 1 and seem to lie inside the packet. For end = 33 the first length is read at 27, leaving at
    // = 31 and room for two bytes, so n = 2 passes and n = 3 does not.
    if (n > end - at) return false;
    lengths.push_back(Integer(n));
    at += n;
  }
  return true;
}
