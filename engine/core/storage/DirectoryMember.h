#pragma once
// A cursor or statement registered with a database directory. The cursor and SQL layers
// implement it, so the directory frees and repoints them without knowing their types.
class TObject;

class IDirectoryMember {
 public:
  // A directory closing with members still registered deletes them through this.
  virtual ~IDirectoryMember() = default;
  // Server side, after a reconnection: call back on the new connection thread.
  virtual void SetCallbackThread(TObject* connectionThread) = 0;
};
