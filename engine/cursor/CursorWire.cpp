#include "engine/cursor/CursorWire.h"

#include <algorithm>

#include "engine/core/RequestCodes.h"

namespace detail {
namespace {

TWireItem F(const char* name, Integer width) { return {name, TWireWidth::Fixed, width}; }
TWireItem Text(const char* name) { return {name, TWireWidth::Text}; }
TWireItem Key(const char* name) { return {name, TWireWidth::Key}; }
TWireItem Rec(const char* name) { return {name, TWireWidth::Record}; }
TWireItem Bytes(const char* name) { return {name, TWireWidth::Bytes}; }
TWireItem Many(TWireItem item) {
  item.Repeated = true;
  return item;
}

std::vector<TWireItem> Join(std::initializer_list<std::vector<TWireItem>> parts) {
  std::vector<TWireItem> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace
}  // namespace detail

const std::vector<TWireItem> WirePositionSent = {detail::Key("position key"), detail::F("bof", 1),
                                                 detail::F("eof", 1)};

const std::vector<TWireItem> WirePositionReceived = {
    detail::F("record number", 4),   detail::F("physical record", 4),  detail::F("record count", 4),
    detail::F("physical count", 4),  detail::F("last autoinc", 4),     detail::F("last updated", 8),
    detail::F("table record count", 4), detail::Key("position key"), detail::F("bof", 1),
    detail::F("eof", 1)};

const std::vector<TWireRequest>& CursorWireCatalogue() {
  using namespace detail;
  const auto& P = WirePositionSent;
  const auto& R = WirePositionReceived;
  // A block read's reply: result, position, count, then each slot's record and key.
  const std::vector<TWireItem> blockReply =
      Join({{F("result", 2)}, R, {F("count", 4), Many(Rec("record")), Many(Key("key"))}});
  const std::vector<TWireItem> fieldEntries = {Many(Bytes("field value"))};
  static const std::vector<TWireRequest> catalogue = [&] {
    std::vector<TWireRequest> c = {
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
    std::sort(c.begin(), c.end(), [](const TWireRequest& a, const TWireRequest& b) { return a.Code < b.Code; });
    return c;
  }();
  return catalogue;
}

const TWireRequest* FindCursorWireRequest(Word code) {
  for (const TWireRequest& r : CursorWireCatalogue())
    if (r.Code == code) return &r;
  return nullptr;
}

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
      return length >= 0 && length <= 255;
    case TWireWidth::Key:
      return length == keySize;
    case TWireWidth::Record:
      return length == recordSize;
    case TWireWidth::Bytes:
      return length >= 0;
  }
  return false;
}

}  // namespace
}  // namespace detail

bool MatchesWireItems(const std::vector<TWireItem>& items, const std::vector<Integer>& lengths, Integer keySize,
                      Integer recordSize, Int64 peerVersion) {
  size_t at = 0;
  for (const TWireItem& item : items) {
    if (item.FromVersion > peerVersion) continue;
    if (item.Repeated) {
      while (at < lengths.size() && detail::ItemFits(item, lengths[at], keySize, recordSize)) ++at;
      continue;
    }
    if (at >= lengths.size() || !detail::ItemFits(item, lengths[at], keySize, recordSize)) return false;
    ++at;
  }
  return at == lengths.size();
}

bool SplitWireItems(const Byte* packet, Cardinal end, std::vector<Integer>& lengths) {
  lengths.clear();
  Cardinal at = 27;
  while (at < end) {
    if (end - at < 4) return false;
    const Cardinal n = Cardinal(packet[at]) | Cardinal(packet[at + 1]) << 8 | Cardinal(packet[at + 2]) << 16 |
                       Cardinal(packet[at + 3]) << 24;
    at += 4;
    if (n > end - at) return false;
    lengths.push_back(Integer(n));
    at += n;
  }
  return true;
}
