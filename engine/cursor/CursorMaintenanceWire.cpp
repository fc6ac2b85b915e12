// Wire items of the table maintenance requests: optimise, copy, streams, delimited text,
// repair, upgrade and restructure.
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorWire.h"

namespace {

// Describes an item of a set byte width. A nonzero fromVersion marks one that is sent only to
// servers of that version or later, as the stream mode is; 0 ties it to no version.
TWireItem Fixed(const char* name, Integer width, Int64 fromVersion = 0) {
  return {name, TWireWidth::Fixed, width, fromVersion};
}
// A text item has no set width, so only its name and kind are given.
TWireItem Text(const char* name) { return {name, TWireWidth::Text}; }
// Works on its own copy of the item and marks it as one that may occur several times. In these
// requests a count item travels ahead of each repeated one.
TWireItem Repeated(TWireItem item) {
  item.Repeated = true;
  return item;
}

// Concatenates the parts in the order given. That order is the order on the wire, so swapping two
// parts describes a different request.
std::vector<TWireItem> Join(std::initializer_list<std::vector<TWireItem>> parts) {
  std::vector<TWireItem> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

// Returns the one table, built on the first call and shared by later ones. Each entry holds the
// request code, a readable name, the items sent and the items received. An entry must change
// together with the Remote method of TDataCursor that sends it, because order and widths have to
// agree on both sides.
const std::vector<TWireRequest>& MaintenanceWireRequests() {
  static const std::vector<TWireRequest> requests = [] {
    // P opens the requests that send the cursor's position, and R closes the replies that return
    // one.
    const auto& P = WirePositionSent;
    const auto& R = WirePositionReceived;
    // These four items stand for what RemoteAlter sends through PutTextIndexParams, between the
    // last autoinc value and the flags.
    const std::vector<TWireItem> textParams = {Fixed("stop word count", 4), Repeated(Text("stop word")),
                                               Text("space chars"), Text("include chars")};
    // Shared by import and export, as RemoteTextTransfer sends both. A field count of 3 is
    // followed by three descriptors of 768 bytes, skipped columns included.
    const std::vector<TWireItem> textFile = {Text("file name"),       Fixed("delimiter", 1),
                                             Fixed("field count", 2), Repeated(Fixed("field", 768)),
                                             Text("date format"),     Text("time format"),
                                             Fixed("decimal separator", 1), Fixed("field names", 1),
                                             Fixed("progress", 1)};
    // An empty received list goes with a call that has no reply reader. In alter table the index
    // count is not the number of index items: RemoteAlter sends two more, for the primary and the
    // text index.
    return std::vector<TWireRequest>{
        {REQUEST_ALTERTABLE,
         "alter table",
         Join({{Text("table name"), Fixed("locale", 4), Fixed("user major", 2), Fixed("user minor", 2),
                Fixed("encrypted", 1), Text("password"), Text("description"), Fixed("index page size", 4),
                Fixed("blob block size", 4), Fixed("last autoinc", 4)},
               textParams,
               {Fixed("no backup", 1), Fixed("progress", 1), Fixed("data lost", 1), Fixed("field count", 2),
                Repeated(Fixed("field", 768)), Fixed("index count", 1), Repeated(Fixed("index", 768))}}),
         {}},
        {REQUEST_REPAIRTABLE,
         "repair table",
         {Text("table name"), Fixed("verify only", 1), Fixed("upgrade", 1), Fixed("stepped progress", 1),
          Fixed("log", 1), Fixed("force rebuild", 1)},
         {Fixed("result", 1)}},
        {REQUEST_UPGRADETABLE,
         "upgrade table",
         {Text("table name"), Fixed("stepped progress", 1), Fixed("log", 1)},
         {}},
        {REQUEST_OPTIMIZETABLE,
         "optimize table",
         {Text("table name"), Text("index name"), Fixed("no backup", 1), Fixed("progress", 1)},
         {}},
        {REQUEST_COPYTABLE,
         "copy table",
         {Text("database name"), Text("table name"), Fixed("copy indexes", 1), Fixed("progress", 1)},
         R},
        {REQUEST_IMPORTTABLE, "import table", Join({P, textFile}), R},
        {REQUEST_EXPORTTABLE, "export table", Join({P, textFile}), R},
        {REQUEST_LOADFROMSTREAM,
         "load from stream",
         Join({P,
               {Fixed("block length", 4), {"block", TWireWidth::Bytes}, Fixed("mode", 1, StreamModeVersion),
                Fixed("progress", 1), Fixed("error handler", 1, StreamModeVersion)}}),
         R},
        {REQUEST_SAVETOSTREAM,
         "save to stream",
         Join({P, {Fixed("mode", 1, StreamModeVersion), Fixed("progress", 1)}}),
         Join({{Fixed("block length", 4), {"block", TWireWidth::Bytes}}, R})},
    };
  }();
  return requests;
}
