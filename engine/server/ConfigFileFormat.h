#pragma once
// The configuration file, byte by byte: an 8-byte version, then the body, compressed
// and enciphered (version 40000 and later) or in the old plain layout (earlier ones,
// read only). Decoding is bounded: anything that does not fit is EConfigFileCorrupt.
#include <span>
#include <vector>

#include "engine/core/codec/EngineCipher.h"
#include "engine/server/ConfigRecords.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class TDataEngine;

inline constexpr Int64 ConfigFileVersion = 42600;
// The first version with the compressed, enciphered body.
inline constexpr Int64 ConfigFirstCipheredVersion = 40000;
// The old layout scrambles its strings under this seed (low byte, high byte).
inline constexpr Byte ConfigLegacySeedLow = 0x5A;
inline constexpr Byte ConfigLegacySeedHigh = 0xC3;
// No real configuration comes near this; a bigger file or body is refused as corrupt.
inline constexpr size_t MaxConfigBodySize = 64u * 1024u * 1024u;

class EConfigFileCorrupt : public Exception {
 public:
  using Exception::Exception;
};

struct TConfigFileUser {
  String Name;
  String FullName;
  String Password;
  String Description;
  bool IsAdministrator = false;
  Word MaxConnections = DefaultUserMaxConnections;
};

struct TConfigFileRight {
  String Name;
  Cardinal Rights = 0;
};

struct TConfigFileDatabase {
  String Name;
  String Description;
  String Directory;
  std::vector<TConfigFileRight> Users;
};

struct TConfigFileProcedure {
  String Name;
  String Description;
  std::vector<TConfigFileRight> Users;
};

struct TConfigFileEvent {
  String Name;
  TConfigEventData Data;
  TDateTime LastRun = 0;
};

// Everything the file holds, lists in their stored order.
struct TConfigFileContent {
  std::vector<String> AllowedAddresses;
  std::vector<String> BlockedAddresses;
  bool DenyLogins = false;
  Word MaxConnections = 0;
  Word SessionTimeout = 0;
  Word DeadSessionInterval = 0;
  Word DeadSessionExpiry = 0;
  Word MaxDeadSessions = 0;
  String TempDirectory;
  std::vector<TConfigFileUser> Users;
  std::vector<TConfigFileDatabase> Databases;
  std::vector<TConfigFileProcedure> Procedures;
  std::vector<TConfigFileEvent> Events;
};

// The body as the current version writes it (procedures included).
std::vector<Byte> EncodeConfigBody(const TConfigFileContent& content);
// A body of a file of that version (40000 or later).
TConfigFileContent DecodeConfigBody(std::span<const Byte> body, Int64 version);
// Everything after the version of a file older than 40000.
TConfigFileContent DecodeLegacyConfig(std::span<const Byte> rest);

// The whole file: version 42600, then the body compressed at level 9 and enciphered
// (whole 8-byte blocks; the tail stays plain).
std::vector<Byte> EncodeConfigFile(TDataEngine& engine, TCryptoContext& cipher, const TConfigFileContent& content);
// Any version; every failure is EConfigFileCorrupt.
TConfigFileContent DecodeConfigFile(TDataEngine& engine, TCryptoContext& cipher, std::span<const Byte> file);
