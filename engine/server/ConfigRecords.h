#pragma once
// The records of the server configuration. Each belongs to the list entry that names
// it; names live only as list keys.
#include <array>

#include "engine/core/net/DatabaseRight.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TConfiguration;
class TConfigDatabase;
class TConfigProcedure;

inline constexpr Cardinal AllDatabaseRights = 2047;
// Bit 0 of a procedure user's rights.
inline constexpr Integer prExecute = 0;

inline constexpr Word DefaultUserMaxConnections = 100;

// Run kinds of a scheduled event.
inline constexpr Byte ekOnce = 0;
inline constexpr Byte ekHourly = 1;
inline constexpr Byte ekDaily = 2;
inline constexpr Byte ekWeekly = 3;
inline constexpr Byte ekMonthly = 4;

// The settings of a scheduled event that an administrator gives.
struct TConfigEventData {
  String Description;
  Byte RunKind = ekOnce;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  Word Interval = 0;
  std::array<bool, 7> Days{};     // Sunday first
  Byte DayOfMonth = 0;             // 1..31, or 32..35 the n-th Weekday, 36 the last one
  Byte Weekday = 0;                // 1 Sunday .. 7 Saturday
  std::array<bool, 12> Months{};  // January first

  bool operator==(const TConfigEventData&) const = default;
};

class TConfigUser : public TObject {
 public:
  explicit TConfigUser(TConfiguration* configuration) : Configuration(configuration) {}

  TConfiguration* Configuration;
  String FullName;  // kept in the file only
  String Password;
  String Description;
  bool IsAdministrator = false;
  Word MaxConnections = DefaultUserMaxConnections;
  Word ConnectionCount = 0;  // memory only
};

class TConfigDatabaseUser : public TObject {
 public:
  explicit TConfigDatabaseUser(TConfigDatabase* database) : Database(database) {}

  TConfigDatabase* Database;
  Cardinal Rights = 0;
};

class TConfigDatabase : public TObject {
 public:
  explicit TConfigDatabase(TConfiguration* configuration);

  TConfiguration* Configuration;
  String Directory;
  String Description;
  // User name or pattern → TConfigDatabaseUser.
  TStringList DatabaseUsers;
};

class TConfigProcedureUser : public TObject {
 public:
  explicit TConfigProcedureUser(TConfigProcedure* procedure) : Procedure(procedure) {}

  TConfigProcedure* Procedure;
  Cardinal Rights = 0;
};

class TConfigProcedure : public TObject {
 public:
  explicit TConfigProcedure(TConfiguration* configuration);

  TConfiguration* Configuration;
  String Description;
  // User name or pattern → TConfigProcedureUser.
  TStringList ProcedureUsers;
};

class TConfigEvent : public TObject {
 public:
  explicit TConfigEvent(TConfiguration* configuration) : Configuration(configuration) {}

  TConfiguration* Configuration;
  TConfigEventData Data;
  TDateTime LastRun = 0;  // 0 = never completed
  bool Running = false;   // memory only
  TDateTime RunStamp = 0; // memory only: the due time of the run in progress
};

// The lists of names the configuration keeps: sorted, letter case ignored, a
// duplicate ignored, the records owned.
void MakeConfigNameList(TStringList& list);
