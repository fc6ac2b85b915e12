#include <gtest/gtest.h>

#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/MD5.h"
#include "engine/core/RemotePacket.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Encryption stops at the last whole block from byte 20: whatever lies in the last four bytes
// goes out in clear, so an enciphered packet must hold only padding there.
TEST(RemotePacketPadding, TheClearTailOfAnEncipheredPacketIsPadding) {
  TDataEngine& engine = *Engine();
  const TMD5Digest key = MD5DigestOfString("quarnivelto");
  for (Cardinal size = 0; size < 16; ++size) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "item " << size << (encrypted ? " enciphered" : " clear"));
      TCryptoContext cipher = engine.InitCrypto(key.data(), Integer(key.size()));
      TPacketCodecSettings settings;
      settings.Digest = engine.SignatureDigest;
      settings.Cipher = encrypted ? &cipher : nullptr;
      TRemotePacket packet;
      packet.Clear();
      const std::vector<Byte> value(size, 0xAB);
      packet.WriteValue(value.data(), size);
      packet.Finish(settings);
      const Cardinal total = packet.Length();
      const Cardinal end = RemoteHeaderSize + 4 + size;
      EXPECT_EQ(total % 8, 0u);
      EXPECT_EQ(LoadU32(packet.Data() + 16), total);
      if (encrypted) {
        EXPECT_LE(end + ClearPacketTail, total);
        EXPECT_LT(total, end + ClearPacketTail + 8);
        for (Cardinal i = total - ClearPacketTail; i < total; ++i) EXPECT_EQ(packet.Data()[i], 0);
      } else {
        EXPECT_EQ(total, PacketTotalLength(4 + size));
      }
      TRemotePacket received;
      received.Assign(packet.Data(), total);
      received.Decode(settings);
      EXPECT_EQ(received.ReadBytes(), value);
    }
  }
}

}  // namespace
