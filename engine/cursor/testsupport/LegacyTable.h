#pragma once
// Tables of the older file versions 3, 4 and 5, written byte by byte for the upgrade tests.
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// "<table>.dat", ".idx" and ".blb" in `folder`: fields Id, Name (indexed "ByName"), RecordHash
// (a name now reserved), Notes (memo), Pic (BLOB) and Price (BCD); three records with the ids
// 10, 20, 30, the names "cyd", "ann", "bob", the memo "note r" and the BLOB "pic r" of record r,
// and the price r.34.
void WriteLegacyTable(const std::string& folder, const std::string& table, Byte version);
// The stop words of the version-5 table's text-index parameter pages (two pages); its
// space characters are "-" and its include characters "#".
std::vector<String> LegacyStopWords();
