/*
 * Gives pictures their shared change notification, file access and length-prefixed storage,
 * leaving the picture format itself to the virtual LoadFromStream and SaveToStream.
 */
#include "Graphic.h"

#include <cstring>

#include "Canvas.h"
#include "platform/rtl/FileStream.h"

void TGraphic::SetSize(Integer AWidth, Integer AHeight) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

// True notifies even if the flag is already set; false clears it silently.
void TGraphic::SetModified(bool Value) {
  if (Value)
    Changed(this);
  else
    FModified = false;
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

void TGraphic::ReadData(TStream* Stream) {
  Byte raw[4];
  Stream->ReadBuffer(raw, 4);
  // The length is little-endian: bytes 2C 01 00 00 give 300.
  uint32_t size = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
  Int64 available = Stream->GetSize() - Stream->GetPosition();
  // Checked before the buffer is sized, so a corrupt length can't cause a huge allocation.
  if (static_cast<Int64>(size) > available) throw EReadError("Stream read error");
  TMemoryStream data;
  data.SetSize(size);
  if (size) Stream->ReadBuffer(data.Memory(), size);
  data.SetPosition(0);
  LoadFromStream(&data);
}

void TGraphic::WriteData(TStream* Stream) {
  // Buffered first because the length must precede the data. An empty picture is stored as length
  // 0 alone.
  TMemoryStream data;
  if (!GetEmpty()) SaveToStream(&data);
  uint32_t size = static_cast<uint32_t>(data.GetSize());
  Byte raw[4] = {static_cast<Byte>(size), static_cast<Byte>(size >> 8), static_cast<Byte>(size >> 16),
                 static_cast<Byte>(size >> 24)};
  Stream->WriteBuffer(raw, 4);
  if (size) Stream->WriteBuffer(data.Memory(), size);
}
