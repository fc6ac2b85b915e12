#pragma once
// Objects that can write themselves to a stream and read themselves back
// (pictures, string lists ...); parameters and BLOB fields take values from them.
#include "platform/rtl/Classes.h"

class TStream;

struct IStreamPersist : public virtual IInterface {
  static constexpr TGUID IID = {0xB8CD12A3, 0x267A, 0x11D4, {0x83, 0xDA, 0x00, 0xC0, 0x4F, 0x60, 0xB2, 0xDD}};
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;

 protected:
  ~IStreamPersist() = default;
};
