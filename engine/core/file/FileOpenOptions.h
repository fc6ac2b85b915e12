#pragma once
// How the open-file registry opens or creates a file; a shared file keeps its first opener's flags.
struct TFileOpenOptions {
  bool InMemory = false;
  bool Exclusive = false;
  bool Temporary = false;
  bool Hidden = false;
  bool ReadOnly = false;  // asked for; the opening reports the access obtained
  // A name the process made itself (a result or work table's): taken as spelt, see OS_FILE_EXACT_NAME.
  bool ExactName = false;
};
