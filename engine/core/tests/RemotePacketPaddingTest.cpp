#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/codec/RemotePacket.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Encryption stops at the last whole block from byte 20, so the last four bytes go out in clear.
// The total length keeps its rule either way (peers rely on it); what is padding there is zeros.
TEST(RemotePacketPadding, TotalLengthKeepsItsRuleAndPaddingIsZero) {
  TDataEngine& engine = *Engine();
  const TMD5Digest key = MD5DigestOfString("quarnivelto");
  for (Cardinal size = 0; size < 16; ++size) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "item " << size << (encrypted ? " enciphered" : " clear"));
      TCryptoContext cipher = engine.InitCrypto(key.data(), Integer(key.size()));
      TPacketCodecSettings settings;
      settings.Digest = engine.GetOptions().SignatureDigest;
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
      EXPECT_EQ(total, PacketTotalLength(4 + size));
      for (Cardinal i = std::max(end, total - ClearPacketTail); i < total; ++i) EXPECT_EQ(packet.Data()[i], 0);
      TRemotePacket received;
      received.Assign(packet.Data(), total);
      received.Decode(settings);
      EXPECT_EQ(received.ReadBytes(), value);
    }
  }
}

}  // namespace
