#pragma once
// An engine dataset bound by name to a database component of a session component: while it
// needs the database (one of its sixteen usage flags is set) it holds one counted use of it.
#include "engine/components/ZDBDataSet.h"

class TZDBDatabase;

class TZDBDBDataSet : public TZDBDataSet {
  RTL_CLASS(TZDBDBDataSet, TZDBDataSet)
 public:
  explicit TZDBDBDataSet(TComponent* AOwner) : TZDBDataSet(AOwner) {}

  String GetDatabaseName() const { return FDatabaseName; }
  // "/" becomes "\"; refused on an open dataset and while a usage flag holds the database.
  void SetDatabaseName(const String& Value);
  String GetSessionName() const { return FSessionName; }
  // Empty names the default session; refused on an open dataset.
  void SetSessionName(const String& Value);
  // The database component while a usage flag is set, else nullptr.
  TZDBDatabase* GetDatabase() const { return FDatabase; }
  bool GetDatabaseFlag(Integer Flag) const;

  virtual void CloseDataSet();
  // Sets or clears usage flag Flag (0..15) and answers whether it was set. The first flag
  // obtains the database, the last one gives it back to its session.
  virtual bool SetDatabaseFlag(Integer Flag, bool Value);

  // --- provider answers ---------------------------------------------------------------------------
  bool PSIsSQLBased() override { return false; }
  String PSGetQuoteChar() override { return "\""; }
  bool PSInTransaction() override;
  void PSStartTransaction() override;
  void PSEndTransaction(bool Commit) override;
  // Runs the text through the database; a result request is answered with a new query that
  // the caller owns.
  Integer PSExecuteStatement(const String& ASQL, TParams* AParams, TDataSet** ResultSet) override;
  // "OLD_<field>" takes the field's old value; any other name the new value, or the old one
  // when the field was not changed. Names without a field in Delta are left alone.
  void AssignDeltaParams(TDataSet* Delta, TParams* Params);

 protected:
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  // The named session opens the named database and counts a use.
  void AcquireDatabase();
  // A database component made before its session finds that session when first used.
  void AttachDefaultSessionDatabase();

 private:
  void ReleaseDatabase();

  String FDatabaseName;
  String FSessionName;
  Word FDatabaseFlags = 0;
  TZDBDatabase* FDatabase = nullptr;
  // Set while the database closes its clients: it counts its uses down itself.
  bool FDatabaseClosing = false;
};
