// The text-index parameters of a cursor's table: loaded once per open,
// replaced by creation and restructuring, written back when the cursor closes.
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"

// Every getter here loads first, so a caller needs no separate load. The result is a reference
// into the cursor's own parameters, not a copy; the two character-set getters copy into the
// caller's set instead.
const TLocaleStringList& TDataCursor::GetStopWords() {
  LoadTextIndexParams();
  return FTextParams.GetStopWords();
}

void TDataCursor::GetSpaceChars(TTextCharSet& chars) {
  LoadTextIndexParams();
  chars = FTextParams.GetSpaceChars();
}

void TDataCursor::GetIncludeChars(TTextCharSet& chars) {
  LoadTextIndexParams();
  chars = FTextParams.GetIncludeChars();
}

void TDataCursor::LoadTextIndexParams() {
  // The read is handed over as a callback, so Load decides whether the backend is asked at all.
  FTextParams.Load([this] { FBackend->ReadTextIndexParams(); });
}

void TDataCursor::SetTextIndexParams(const TStrings* stopWords, const TTextCharSet& spaceChars,
                                     const TTextCharSet& includeChars) {
  FTextParams.Set(stopWords, spaceChars, includeChars);
}

// Sends the caller's arguments, not the values held in FTextParams. The leading :: on the call is
// needed: without it the name would find this member again, not the free function.
void TDataCursor::PutTextIndexParams(const TStrings* stopWords, const TTextCharSet& spaceChars,
                                     const TTextCharSet& includeChars) {
  ::PutTextIndexParams(GetSession()->GetLink().GetRequest(), stopWords, spaceChars, includeChars);
}

void TDataCursor::ReadTextIndexParamsReply() { FTextParams.ReadReply(GetSession()->GetLink().GetReply()); }

void TDataCursor::ReadTextIndexParamPages() {
  // Must come before FTable is dereferenced in the call below.
  CheckOpen();
  FTextParams.ReadPages(*FTable, this);
}

void TDataCursor::WriteTextIndexParamPages() {
  CheckOpen();
  FTextParams.WritePages(*FTable, this);
}
