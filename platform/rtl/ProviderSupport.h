#pragma once
// The questions a data provider asks a dataset when it packages records and
// applies updates; every dataset answers them (TDataSet gives the defaults).
#include <exception>
#include <memory>
#include <vector>

#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TIndexDef;
class TIndexDefs;
class TParams;

// One named value a provider adds to a data packet.
struct TPacketAttribute {
  String Name;
  TVariant Value;
  bool IncludeInDelta = false;
};

class IProviderSupport {
 public:
  // The update error for E; Prev is the previous update error of the same
  // record, or nullptr.
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception& E, const EUpdateError* Prev) = 0;
  virtual bool PSIsSQLSupported() = 0;
  virtual bool PSIsSQLBased() = 0;
  virtual void PSReset() = 0;
  // True when the update of Delta's current record was applied.
  virtual bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) = 0;
  virtual void PSGetAttributes(std::vector<TPacketAttribute>& List) = 0;
  virtual String PSGetQuoteChar() = 0;
  virtual bool PSInTransaction() = 0;
  virtual void PSStartTransaction() = 0;
  virtual void PSEndTransaction(bool Commit) = 0;
  // Runs ASQL with AParams (may be nullptr); a ResultSet pointer asks for a
  // dataset of the result, which the caller then owns. Answers the rows affected.
  virtual Integer PSExecuteStatement(const String& ASQL, TParams* AParams, TDataSet** ResultSet) = 0;
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() = 0;
  virtual std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions IndexTypes) = 0;
  virtual String PSGetTableName() = 0;
  virtual void PSSetParams(TParams* AParams) = 0;
  virtual void PSSetCommandText(const String& CommandText) = 0;
  // Key field names, ";" separated.
  virtual String PSGetKeyFields() = 0;

 protected:
  ~IProviderSupport() = default;
};
