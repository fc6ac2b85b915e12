#pragma once
// Which of its caller's callbacks a statement's run forwards (from the server, over the wire).

struct TExecuteCallbacks {
  bool Progress = false;
  bool DataLost = false;
  bool Log = false;
};
