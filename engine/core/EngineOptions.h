#pragma once
// The engine's naming settings as one value: the table file extensions, where temporary
// copies go, the lock file's name and the signature stamped into files and packets.
#include "engine/core/codec/MD5.h"
#include "platform/rtl/Types.h"

struct TEngineOptions {
  String TableDataExtension = ".dat";
  String TableIndexExtension = ".idx";
  String TableBlobExtension = ".blb";
  String TableDataBackupExtension = ".dbk";
  String TableIndexBackupExtension = ".ibk";
  String TableBlobBackupExtension = ".bbk";
  String TableDataUpgradeExtension = ".dup";
  String TableIndexUpgradeExtension = ".iup";
  String TableBlobUpgradeExtension = ".bup";
  String TableDataTempExtension = ".dat";
  String TableIndexTempExtension = ".idx";
  String TableBlobTempExtension = ".blb";
  bool CreateTempTablesInDatabase = false;
  String LockFileName = "zdb.lck";
  String Signature = "HDPEDL_TOX";
  TMD5Digest SignatureDigest = MD5DigestOfString(Signature);
};
