/*
 * Tests the bitmap's stored forms, its pixel memory and its change notices. Images are painted or
 * written through scan lines, sent through a memory stream and compared pixel by pixel or byte by
 * byte with the source. Hand-built byte arrays cover header forms that saving does not produce
 * here, and damaged copies of a good file must be refused. The last tests follow one bitmap
 * through changes of size, format and handle type.
 */
#include "Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Four coloured quadrants, so that orientation and palette both show.
void PaintQuadrants(TBitmap& bmp) {
  TCanvas* c = bmp.GetCanvas();
  Integer w = bmp.GetWidth(), h = bmp.GetHeight();
  const TColor colors[4] = {clRed, clLime, clBlue, clWhite};
  for (int q = 0; q < 4; ++q) {
    c->GetBrush()->SetColor(colors[q]);
    // q % 2 picks the column and q / 2 the row. In a 10 x 6 bitmap q = 1 fills (5,0)-(10,3) with
    // lime and q = 2 fills (0,3)-(5,6) with blue.
    c->FillRect(Rect(q % 2 ? w / 2 : 0, q / 2 ? h / 2 : 0, q % 2 ? w : w / 2, q / 2 ? h : h / 2));
  }
}

// Reads the little-endian order of the file whatever the alignment. The top byte is widened to
// unsigned before the shift, since a value of 128 or more would overflow a signed int.
uint32_t Get32(const Byte* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

TEST(Bitmap, RoundTripsThroughItsFileFormInEveryPixelFormat) {
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    // A width of 10 makes the rows need padding to four bytes: 10 bits take 4 bytes at one bit per
    // pixel, and 30 bytes become 32 at 24 bits.
    TBitmap bmp(10, 6, format);
    EXPECT_EQ(bmp.GetPixelFormat(), format);
    PaintQuadrants(bmp);
    TMemoryStream stream;
    bmp.SaveToStream(&stream);
    const Byte* data = stream.Memory();
    // The file header of 14 bytes and the info header of 40 must be there before the offsets below
    // are read.
    ASSERT_GE(stream.GetSize(), 54);
    EXPECT_EQ(data[0], 'B');
    EXPECT_EQ(data[1], 'M');
    EXPECT_EQ(Get32(data + 2), stream.GetSize());
    EXPECT_EQ(data[28], PixelFormatBits(format));

    stream.SetPosition(0);
    TBitmap copy;
    copy.LoadFromStream(&stream);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(copy.GetWidth(), 10);
    ASSERT_EQ(copy.GetHeight(), 6);
    EXPECT_EQ(copy.GetPixelFormat(), format);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ(copy.GetCanvas()->GetPixels(x, y), bmp.GetCanvas()->GetPixels(x, y)) << x << "," << y;
  }
}

TEST(Bitmap, ThirtyTwoBitPixelsKeepTheirAlphaAndScanLinesRunTopDown) {
  TBitmap bmp(3, 2, pf32bit);
  for (int y = 0; y < 2; ++y) {
    auto* row = static_cast<uint32_t*>(bmp.ScanLine(y));
    // Each pixel gets its own top byte, 0x11 to 0x66, and its own blue value. Pixel (1,1) becomes
    // 0x5500000B.
    for (int x = 0; x < 3; ++x) row[x] = 0x11000000u * (y * 3 + x + 1) | static_cast<uint32_t>(x + 10 * y);
  }
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(1, 1) & 0xFFFFFF, RGBToColor(0, 0, 11));  // blue byte first in memory
  TMemoryStream stream;
  bmp.WriteData(&stream);
  // A marker byte behind the bitmap shows that ReadData stops at the end of its own data, so other
  // data can follow in the same stream.
  Byte trailer = 0x5A;
  stream.WriteBuffer(&trailer, 1);
  stream.SetPosition(0);
  TBitmap copy;
  copy.ReadData(&stream);
  Byte next = 0;
  stream.ReadBuffer(&next, 1);
  EXPECT_EQ(next, 0x5A);
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(std::memcmp(copy.ScanLine(y), bmp.ScanLine(y), 12), 0) << y;
  EXPECT_THROW(bmp.ScanLine(2), EInvalidGraphicOperation);

  // Assign copies the bytes; the copy is independent.
  TBitmap other;
  other.Assign(&bmp);
  // With shared pixel memory, clearing this pixel would clear the one in the other bitmap too.
  static_cast<uint32_t*>(bmp.ScanLine(0))[0] = 0;
  EXPECT_NE(static_cast<uint32_t*>(other.ScanLine(0))[0], 0u);
}

TEST(Bitmap, LoadsTopDownAndCoreHeaderFiles) {
  // A 2 x 2, 24-bit, top-down file: top row red, bottom row blue.
  std::vector<Byte> file = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                            0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
  // The rest of the info header is zero, which includes the compression field: plain pixels. The
  // height field before it holds -2, and a negative height means that rows run from the top.
  file.resize(54, 0);
  // Pixels are stored blue, green, red, and a row of 6 bytes is padded to 8. The second row
  // therefore starts at byte 8 with 255, 0, 0, which is blue.
  const Byte rows[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0};
  file.insert(file.end(), rows, rows + sizeof rows);
  TBytesStream stream(file);
  TBitmap bmp;
  bmp.LoadFromStream(&stream);
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(1, 0), clRed);
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(0, 1), clBlue);

  // The oldest header form: 12 bytes, 3-byte palette entries.
  std::vector<Byte> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                            0, 0, 0, 0, 255, 0, 0x80, 0, 0, 0};
  TBytesStream coreStream(core);
  TBitmap mono;
  mono.LoadFromStream(&coreStream);
  EXPECT_EQ(mono.GetPixelFormat(), pf1bit);
  // The pixel byte 0x80 has its highest bit set, so the leftmost pixel uses palette entry 1,
  // stored as 0, 255, 0.
  EXPECT_EQ(mono.GetCanvas()->GetPixels(0, 0), clLime);
}

TEST(Bitmap, DamagedFilesAreRejected) {
  TBitmap good(4, 4, pf8bit);
  TMemoryStream stream;
  good.SaveToStream(&stream);
  std::vector<Byte> bytes(stream.Memory(), stream.Memory() + stream.GetSize());
  // Works on a fresh copy of the good file, so each patched case differs from it in one field.
  auto patched = [&](size_t at, std::vector<Byte> value) {
    std::vector<Byte> b = bytes;
    std::copy(value.begin(), value.end(), b.begin() + at);
    return b;
  };
  const std::vector<std::vector<Byte>> cases = {
      {'B', 'X', 0, 0},                                  // wrong signature
      std::vector<Byte>(bytes.begin(), bytes.end() - 5),  // truncated pixels
      patched(28, {7, 0}),                                // 7 bits per pixel
      patched(18, {0xFF, 0xFF, 0xFF, 0x7F}),              // absurd width
      patched(46, {0, 2, 0, 0}),                          // 512 palette entries
      patched(10, {0xFF, 0xFF, 0, 0}),                    // pixels beyond the end
      patched(30, {4, 0, 0, 0}),                          // embedded JPEG compression
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TBytesStream s(cases[i]);
    TBitmap bmp;
    EXPECT_THROW(bmp.LoadFromStream(&s), EInvalidGraphic) << i;
  }
}

TEST(Bitmap, SizeChangesKeepTheImageAndNotify) {
  TBitmap bmp;
  int changes = 0;
  bmp.OnChange = [&](TObject*) { ++changes; };
  // A negative size counts as 0. The next call asks for the 0 x 10 already in force and so raises
  // no second notice.
  bmp.SetSize(-5, 10);
  EXPECT_EQ(bmp.GetWidth(), 0);
  EXPECT_EQ(bmp.GetHeight(), 10);
  EXPECT_TRUE(bmp.GetEmpty());
  EXPECT_EQ(changes, 1);
  bmp.SetSize(0, 10);
  EXPECT_EQ(changes, 1);

  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(4, 4);
  bmp.GetCanvas()->SetPixels(1, 1, clRed);
  bmp.SetSize(8, 8);
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(1, 1), clRed);
  bmp.SetPixelFormat(pf32bit);
  EXPECT_EQ(bmp.GetPixelFormat(), pf32bit);
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(1, 1), clRed);

  // Transparent colour: the bottom-left pixel until one is fixed.
  bmp.GetCanvas()->SetPixels(0, 7, clYellow);
  EXPECT_EQ(bmp.GetTransparentColor(), clYellow);
  bmp.SetTransparentColor(clRed);
  EXPECT_EQ(bmp.GetTransparentMode(), tmFixed);
  EXPECT_EQ(bmp.GetTransparentColor(), clRed);

  // An empty bitmap's stored form reads back empty.
  TBitmap empty;
  TMemoryStream stream;
  empty.WriteData(&stream);
  // Four bytes are too few for any bitmap header. Reading them into the 8 x 8 bitmap must also
  // drop the image it held.
  EXPECT_EQ(stream.GetSize(), 4);
  stream.SetPosition(0);
  bmp.ReadData(&stream);
  EXPECT_TRUE(bmp.GetEmpty());
}

TEST(Bitmap, DeviceBitmapBecomesADibForScanLines) {
  TBitmap bmp(5, 5);
  EXPECT_EQ(bmp.GetHandleType(), bmDDB);
  bmp.GetCanvas()->SetPixels(2, 0, clRed);
  // A device bitmap has no pixel memory that a program can address, so asking for a row converts
  // it. The red pixel drawn before must survive that.
  ASSERT_NE(bmp.ScanLine(0), nullptr);
  EXPECT_EQ(bmp.GetHandleType(), bmDIB);
  EXPECT_EQ(bmp.GetCanvas()->GetPixels(2, 0), clRed);
}
