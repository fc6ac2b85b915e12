// The configuration's stored procedures and scheduled events, and who may run them.
#include "engine/server/Configuration.h"

#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/server/ConfigurationSupport.h"

// --- procedures -------------------------------------------------------------------------------

void TConfiguration::GetProcedureNames(const String& userName, bool onlyAccessible, TStrings* list) const {
  TLock guard(Lock);
  // Asking for everything skips the administrator check; otherwise an administrator sees each
  // procedure whatever its entries say.
  const bool all = !onlyAccessible || IsAdministrator(userName);
  for (Integer i = 0; i < Procedures.GetCount(); ++i) {
    const auto* procedure = static_cast<const TConfigProcedure*>(Procedures.GetObjects(i));
    // The entry names act as patterns here, and the first one that matches decides: if it lacks
    // prExecute, a later matching entry that has it does not count. Names are appended to what the
    // list already holds.
    if (all || IsBitSet(MatchRights(procedure->ProcedureUsers, userName), prExecute)) list->Add(Procedures.Get(i));
  }
}

bool TConfiguration::AddProcedure(const String& procedureName, const String& description) {
  TLock guard(Lock);
  // A name already taken is refused before anything changes, so the existing procedure keeps its
  // description and users.
  if (FindProcedure(procedureName) != nullptr) return false;
  auto procedure = std::make_unique<TConfigProcedure>(this);
  procedure->Description = detail::ShortText(description);
  detail::Insert(Procedures, procedureName, std::move(procedure));
  // Writes the whole configuration while the lock is held; SaveToFile takes that lock again, which
  // is why it must be re-entrant. A failed write raises EConfigSaveError instead of returning, yet
  // the procedure stays in the list.
  Save();
  return true;
}

bool TConfiguration::ModifyProcedure(const String& procedureName, const String& description) {
  TLock guard(Lock);
  TConfigProcedure* procedure = FindProcedure(procedureName);
  if (procedure == nullptr) return false;
  procedure->Description = detail::ShortText(description);
  Save();
  return true;
}

bool TConfiguration::DeleteProcedure(const String& procedureName) {
  TLock guard(Lock);
  Integer index = 0;
  // Insert stores names cut to 255 characters, so the same cut is needed here: a name of 300
  // characters is found by its first 255.
  if (!Procedures.Find(detail::ShortText(procedureName), index)) return false;
  Procedures.Delete(index);
  Save();
  return true;
}

bool TConfiguration::GetProcedure(const String& procedureName, String& description) const {
  TLock guard(Lock);
  const TConfigProcedure* procedure = FindProcedure(procedureName);
  if (procedure == nullptr) return false;
  description = procedure->Description;
  return true;
}

// False means the procedure is unknown and the list is untouched; a procedure without entries
// gives true and adds nothing.
bool TConfiguration::GetProcedureUserNames(const String& procedureName, TStrings* list) const {
  TLock guard(Lock);
  const TConfigProcedure* procedure = FindProcedure(procedureName);
  if (procedure == nullptr) return false;
  detail::AddNames(procedure->ProcedureUsers, list);
  return true;
}

bool TConfiguration::AddProcedureUser(const String& procedureName, const String& userName, Cardinal rights) {
  TLock guard(Lock);
  TConfigProcedure* procedure = FindProcedure(procedureName);
  // Only an entry of the same name is a duplicate. Two different patterns may cover one user, and
  // list order then decides between them. The name is not looked up among the configured users.
  if (procedure == nullptr || Find<TConfigProcedureUser>(procedure->ProcedureUsers, userName) != nullptr)
    return false;
  auto entry = std::make_unique<TConfigProcedureUser>(procedure);
  entry->Rights = rights;
  detail::Insert(procedure->ProcedureUsers, userName, std::move(entry));
  Save();
  return true;
}

bool TConfiguration::ModifyProcedureUser(const String& procedureName, const String& userName, Cardinal rights) {
  TLock guard(Lock);
  TConfigProcedure* procedure = FindProcedure(procedureName);
  TConfigProcedureUser* entry =
      procedure != nullptr ? Find<TConfigProcedureUser>(procedure->ProcedureUsers, userName) : nullptr;
  if (entry == nullptr) return false;
  // The new value replaces the old rights whole; bits the caller leaves out are lost.
  entry->Rights = rights;
  Save();
  return true;
}

bool TConfiguration::DeleteProcedureUser(const String& procedureName, const String& userName) {
  TLock guard(Lock);
  TConfigProcedure* procedure = FindProcedure(procedureName);
  Integer index = 0;
  if (procedure == nullptr || !procedure->ProcedureUsers.Find(detail::ShortText(userName), index)) return false;
  procedure->ProcedureUsers.Delete(index);
  Save();
  return true;
}

// Reads the entry stored under this name; what a user may really do can come from another entry
// whose pattern matches, as GetProcedureNames shows.
bool TConfiguration::GetProcedureUser(const String& procedureName, const String& userName, Cardinal& rights) const {
  TLock guard(Lock);
  const TConfigProcedure* procedure = FindProcedure(procedureName);
  const TConfigProcedureUser* entry =
      procedure != nullptr ? Find<TConfigProcedureUser>(procedure->ProcedureUsers, userName) : nullptr;
  if (entry == nullptr) return false;
  rights = entry->Rights;
  return true;
}

// --- events -----------------------------------------------------------------------------------

void TConfiguration::GetEventNames(TStrings* list) const {
  TLock guard(Lock);
  detail::AddNames(Events, list);
}

bool TConfiguration::AddEvent(const String& eventName, const TConfigEventData& data) {
  TLock guard(Lock);
  if (FindEvent(eventName) != nullptr) return false;
  auto event = std::make_unique<TConfigEvent>(this);
  event->Data = data;
  // Must follow the copy of the whole data, which would otherwise bring the uncut description
  // back.
  event->Data.Description = detail::ShortText(data.Description);
  detail::Insert(Events, eventName, std::move(event));
  Save();
  return true;
}

bool TConfiguration::ModifyEvent(const String& eventName, const TConfigEventData& data) {
  TLock guard(Lock);
  TConfigEvent* event = FindEvent(eventName);
  if (event == nullptr) return false;
  // Only Data is replaced. RunStamp stays as well, so a run under way is still recorded under the
  // due time it started with, even when StartTime changes.
  event->Data = data;
  event->Data.Description = detail::ShortText(data.Description);
  Save();
  return true;
}

bool TConfiguration::DeleteEvent(const String& eventName) {
  TLock guard(Lock);
  Integer index = 0;
  if (!Events.Find(detail::ShortText(eventName), index)) return false;
  // A running event is deleted too; EventCompleted then finds no event and returns false.
  Events.Delete(index);
  Save();
  return true;
}

bool TConfiguration::GetEvent(const String& eventName, TConfigEventData& data, TDateTime& lastRun,
                              bool& running) const {
  TLock guard(Lock);
  const TConfigEvent* event = FindEvent(eventName);
  if (event == nullptr) return false;
  data = event->Data;
  // The due time of the last completed run, not the moment it started or ended.
  lastRun = event->LastRun;
  running = event->Running;
  return true;
}

bool TConfiguration::SetEventRunning(const String& eventName, bool running) {
  TLock guard(Lock);
  TConfigEvent* event = FindEvent(eventName);
  if (event == nullptr) return false;
  event->Running = running;
  // Stopping leaves RunStamp alone, so EventCompleted can still use it afterwards.
  if (!running) return true;
  const TDateTime now = FClock();
  if (event->Data.RunKind == ekHourly) {
    event->RunStamp = now;
    return true;
  }
  // The window that is open now began today, or yesterday when it runs past midnight.
  const int64_t startMs = detail::TimeOfDayMs(event->Data.StartTime);
  double day = std::floor(now);
  // With a start at 22:00 and a clock at 01:30 on day 45000, 5400000 ms is less than 79200000, so
  // the window began on day 44999. At exactly the start time the day stays today.
  if (detail::TimeOfDayMs(now) < startMs) day -= 1;
  // In that example the stamp is 44999 + 79200000 / 86400000, about 44999.9167, the same as for a
  // run begun at 22:05 the evening before.
  event->RunStamp = day + double(startMs) / MSecsPerDay;
  return true;
}

// Expects an earlier SetEventRunning with true, which sets the stamp used here. Running is not
// cleared; that takes a call with false.
bool TConfiguration::EventCompleted(const String& eventName) {
  TLock guard(Lock);
  TConfigEvent* event = FindEvent(eventName);
  if (event == nullptr) return false;
  // Taken from the start of the run, so one that ends after midnight still counts for the day it
  // was due.
  event->LastRun = event->RunStamp;
  Save();
  return true;
}
