/*
 * Carries the parsed parts of a column definition as public fields, with no logic beyond freeing
 * its two expression trees.
 */
#pragma once
// One column definition of CREATE TABLE or ALTER TABLE.
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataQuery;

class TCreateField {
 public:
  explicit TCreateField(TDataQuery* query) : Query(query) {}
  ~TCreateField() {
    FreeExpTree(NameTree);
    FreeExpTree(NewNameTree);
  }
  // Copying is barred because both copies would free the same trees.
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  TDataQuery* Query;
  String Name;
  String NewName;  // REDEFINE
  SmallInt FieldNumber = 0;
  Byte DataType = 0;
  Byte SubType = 0;
  Integer Size = 0;
  Byte Scale = 0;
  String Description;
  bool Required = false;
  Byte CharCase = 0;  // 0 no change, 1 lower, 2 upper
  Byte Compression = 0;
  String MinValue;
  String MaxValue;
  String DefaultValue;
  // The Given flags tell a clause that was left out from one that states the default: Required
  // false means NOT given only while RequiredGiven is false too.
  bool DescriptionGiven = false;
  bool RequiredGiven = false;
  bool CharCaseGiven = false;
  bool CompressionGiven = false;
  bool MinGiven = false;
  bool MaxGiven = false;
  bool DefaultGiven = false;
  bool Add = false;
  bool Redefine = false;
  bool Drop = false;
  Integer AtPosition = 0;  // 0 none
  bool IfExists = false;
  bool IfNotExists = false;
  String Text;
  TExpToken* NameTree = nullptr;     // owned
  TExpToken* NewNameTree = nullptr;  // owned
};
