/*
 * Covers decoding and encoding of images and the pixel surfaces they are drawn into. A texture
 * takes over PNG or JPEG bytes only if their size and data are accepted, and otherwise stays as it
 * was. Textures are blitted to pooled render targets and read back through the active one. The PNG
 * helpers build files chunk by chunk, so that oversized data can be wrapped in a well-formed file.
 * Pool and active target are shared by the process, so a test has to release what it takes.
 */
#include "base/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/ui_png_writer.h"

namespace platform {
namespace {

using testsupport::MakePng;
using testsupport::PngHeaderOnly;

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kHalfWhite{255, 255, 255, 128};

std::vector<std::uint8_t> TwoByTwoPng() {
  // Top row: red, green. Bottom row: blue, half-transparent white.
  return MakePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
}

TEST(ImageTest, PngDecodesExactPixelsBottomRowFirst) {
  Texture texture(2, 2);
  auto png = TwoByTwoPng();
  ASSERT_TRUE(texture.LoadImage(png));
  EXPECT_EQ(texture.Width(), 2);
  EXPECT_EQ(texture.Height(), 2);
  // GetPixel counts y from the bottom, so the second row of the file is y = 0, and the pixel array
  // starts there as well.
  EXPECT_EQ(texture.GetPixel(0, 0), kBlue);
  EXPECT_EQ(texture.GetPixel(1, 0), kHalfWhite);
  EXPECT_EQ(texture.GetPixel(0, 1), kRed);
  EXPECT_EQ(texture.GetPixel(1, 1), kGreen);
  EXPECT_EQ(texture.Pixels().front(), kBlue);
}

// A fixture written by fixtures/make_png_fixtures.py (zlib and struct only).
std::vector<std::uint8_t> Fixture(const std::string& name) {
  // A file that can't be opened gives an empty vector and no error; LoadImage then refuses it.
  std::ifstream file(std::string(MERVALO_SOURCE_DIR) + "/tests/game_services/fixtures/" + name,
                     std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// PNG stores numbers with the high byte first: 16 becomes 0, 0, 0, 16.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes length, type, data and checksum. The length counts the data alone but the checksum covers
// type and data, which is why start is taken after the length is written.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, out.size() - start)));
}

// A 16 x 16 8-bit RGBA PNG around the given zlib stream.
std::vector<std::uint8_t> Png16x16(const std::vector<std::uint8_t>& zlibStream) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, 16);
  PutBe32(ihdr, 16);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", zlibStream);
  PutChunk(png, "IEND", {});
  return png;
}

// A zlib stream of `mebibytes` MiB of zeros made cheaply: one fully flushed block of 1 MiB is
// self-contained, so it is repeated instead of compressed again.
std::vector<std::uint8_t> ZerosStream(int mebibytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<std::uint8_t> zeros(1 << 20), out(1 << 16), stream;
  // Compresses 1 MiB of zeros, or takes no new input when finishing. The loop repeats while the
  // output buffer comes back full, since deflate may then hold more; stopping early would cut the
  // block short.
  const auto run = [&](int flush) {
    z.next_in = zeros.data();
    z.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(zeros.size());
    std::vector<std::uint8_t> produced;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      produced.insert(produced.end(), out.data(), z.next_out);
    } while (z.avail_out == 0);
    return produced;
  };
  // The first run also writes the zlib header, so only the block of the second run can be
  // repeated. A full flush ends on a byte boundary and resets the compressor's history, so a copy
  // refers to nothing before it.
  stream = run(Z_FULL_FLUSH);
  const std::vector<std::uint8_t> block = run(Z_FULL_FLUSH);
  // Starts at 1 because the stream already holds the first MiB.
  for (int i = 1; i < mebibytes; ++i) stream.insert(stream.end(), block.begin(), block.end());
  const std::vector<std::uint8_t> end = run(Z_FINISH);
  stream.insert(stream.end(), end.begin(), end.end());
  deflateEnd(&z);
  return stream;
}

TEST(ImageTest, PngSamplesAreReadAsStored) {
  // 16-bit samples scale to 8 bits (v * 255 / 65535, rounded) with no gamma applied, a gAMA chunk
  // included; palettes, tRNS, low bit depths, grey and Adam7 expand to RGBA. Pixels are listed
  // top row first, left to right.
  auto grey = [](int v, int a = 255) {
    const auto b = static_cast<std::uint8_t>(v);
    return Color32{b, b, b, static_cast<std::uint8_t>(a)};
  };
  struct Case {
    const char* file;
    int width, height;
    std::vector<Color32> topFirst;
  } cases[] = {
      {"grey16.png", 4, 1, {grey(128), grey(64), grey(255), grey(0)}},
      {"rgba16.png", 1, 2, {Color32{128, 64, 192, 128}, Color32{1, 254, 0, 255}}},
      {"rgb16_gamma.png", 1, 1, {grey(128)}},
      {"palette2.png",
       4,
       1,
       {Color32{255, 0, 0, 255}, Color32{0, 255, 0, 128}, Color32{0, 0, 255, 0},
        Color32{10, 20, 30, 255}}},
      {"grey_alpha_adam7.png",
       3,
       3,
       {grey(0, 255), grey(20, 235), grey(40, 215), grey(60, 195), grey(80, 175), grey(100, 155),
        grey(120, 135), grey(140, 115), grey(160, 95)}},
      {"grey1.png",
       8,
       1,
       {grey(255), grey(0), grey(255), grey(255), grey(0), grey(0), grey(0), grey(255)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Texture texture(1, 1);
    ASSERT_TRUE(texture.LoadImage(Fixture(c.file)));
    ASSERT_EQ(texture.Width(), c.width);
    ASSERT_EQ(texture.Height(), c.height);
    for (int i = 0; i < c.width * c.height; ++i) {
      // Turns a top-first index into x and a y counted from the bottom: in the 3 x 3 image, i = 5
      // gives x = 2 and y = 3 - 1 - 1 = 1.
      const int x = i % c.width, y = c.height - 1 - i / c.width;
      EXPECT_EQ(texture.GetPixel(x, y), c.topFirst[static_cast<std::size_t>(i)]) << x << "," << y;
    }
  }
}

TEST(ImageTest, PngDataBeyondItsRowsIsRefused) {
  // A 16 x 16 RGBA image needs 16 * 65 filtered bytes; each case holds more.
  const std::vector<std::uint8_t> exact(16 * 65, 0);
  std::vector<std::uint8_t> stream(compressBound(exact.size()));
  uLongf size = stream.size();
  ASSERT_EQ(compress(stream.data(), &size, exact.data(), exact.size()), Z_OK);
  // compressBound gives only an upper bound. Without this cut, unused zeros would follow the
  // stream and the exact image would have surplus data itself.
  stream.resize(size);
  // This control shows that the hand-made PNG is accepted, so the refusal of the same file with
  // bytes added comes from those bytes.
  ASSERT_TRUE(Texture(1, 1).LoadImage(Png16x16(stream))) << "the exact image decodes";
  stream.insert(stream.end(), 64 * 1024, 0x55);  // compressed bytes after the stream's end

  struct Case {
    const char* name;
    std::vector<std::uint8_t> png;
  } cases[] = {
      {"inflates to 16 MiB", Fixture("bomb_16mib.png")},
      {"inflates to 1 GiB", Png16x16(ZerosStream(1024))},
      {"one byte too many", Fixture("one_byte_too_many.png")},
      {"64 KiB of compressed data past the rows", Png16x16(stream)},
  };
  for (const Case& c : cases) {
    Texture texture(3, 1);
    EXPECT_FALSE(texture.LoadImage(c.png)) << c.name;
    EXPECT_EQ(texture.Width(), 3) << c.name;
  }
}

TEST(ImageTest, BadBytesLeaveTheTextureUnchanged) {
  auto png = TwoByTwoPng();
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {'h', 'e', 'l', 'l', 'o'},
      std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),  // truncated PNG
      {0xFF, 0xD8, 0xFF, 0xE0, 0, 0},                                        // JPEG start only
      PngHeaderOnly(4, 4),                                                   // no image data
  };
  for (const auto& bytes : cases) {
    Texture texture(3, 1);
    // The marked pixel, and a width that none of the cases has, show that a failed load writes
    // nothing.
    texture.SetPixel(0, 0, kRed);
    EXPECT_FALSE(texture.LoadImage(bytes)) << bytes.size();
    EXPECT_EQ(texture.Width(), 3);
    EXPECT_EQ(texture.GetPixel(0, 0), kRed);
  }
}

// A side may have at most 4096 pixels, and the pixel count is limited too: 4000 x 4001 is refused
// at 16004000 pixels although both sides are in range.
TEST(ImageTest, OversizedImagesAreRefusedFromTheHeader) {
  // The headers claim huge images but carry no data: refusal comes before any decoding.
  for (auto [w, h] : {std::pair{4097u, 1u}, {1u, 4097u}, {4000u, 4001u}, {100000u, 100000u}}) {
    Texture texture(1, 1);
    EXPECT_FALSE(texture.LoadImage(PngHeaderOnly(w, h))) << w << "x" << h;
  }
  // The JPEG path keeps the same limit per side. Encoding accepts 4097, so the oversized input can
  // be made with the class itself.
  Texture wide(4097, 2);
  auto jpeg = wide.EncodeToJpg(50);
  Texture target(1, 1);
  EXPECT_FALSE(target.LoadImage(jpeg));
  Texture limit(4096, 2);
  EXPECT_TRUE(target.LoadImage(limit.EncodeToJpg(50)));
  EXPECT_EQ(target.Width(), 4096);
}

TEST(ImageTest, JpegRoundTripKeepsRowOrder) {
  Texture source(16, 16);
  for (int y = 0; y < 16; ++y) {
    // Blue fills the lower half and red the upper. The samples at y = 2 and y = 13 lie well away
    // from the edge at 8, where JPEG mixes colours, and are still checked by bounds only.
    for (int x = 0; x < 16; ++x) source.SetPixel(x, y, y < 8 ? kBlue : kRed);
  }
  auto jpeg = source.EncodeToJpg(90);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  Texture decoded(1, 1);
  ASSERT_TRUE(decoded.LoadImage(jpeg));
  EXPECT_EQ(decoded.Width(), 16);
  const Color32 bottom = decoded.GetPixel(4, 2), top = decoded.GetPixel(4, 13);
  EXPECT_GT(bottom.b, 200);
  EXPECT_LT(bottom.r, 60);
  EXPECT_GT(top.r, 200);
  EXPECT_LT(top.b, 60);
  EXPECT_EQ(top.a, 255);
  EXPECT_LT(source.EncodeToJpg(10).size(), jpeg.size());
}

TEST(ImageTest, BlitScalesAndReadPixelsCopiesARegion) {
  Texture source(4, 2);
  for (int x = 0; x < 4; ++x) {
    source.SetPixel(x, 0, Color32{static_cast<std::uint8_t>(x * 60), 0, 0, 255});
    source.SetPixel(x, 1, Color32{0, 0, static_cast<std::uint8_t>(x * 60), 255});
  }
  auto same = RenderTarget::GetTemporary(4, 2);
  RenderTarget::Blit(source, *same);
  EXPECT_EQ(same->GetPixel(3, 1), source.GetPixel(3, 1));

  auto half = RenderTarget::GetTemporary(2, 1);
  // Red comes from the lower row and blue from the upper, so in the first pixel both are (0 + 60 +
  // 0 + 0) / 4 = 15, and in the second (120 + 180) / 4 = 75.
  RenderTarget::Blit(source, *half);
  // Each target pixel averages a 2x2 block of the source.
  EXPECT_EQ(half->GetPixel(0, 0), (Color32{15, 0, 15, 255}));
  EXPECT_EQ(half->GetPixel(1, 0), (Color32{75, 0, 75, 255}));
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 2);

  // ReadPixels takes no source: it copies from the target that is active.
  RenderTarget::SetActive(same);
  Texture cell(2, 1);
  cell.ReadPixels(PixelRect{2, 1, 2, 1}, 0, 0);
  EXPECT_EQ(cell.GetPixel(0, 0), source.GetPixel(2, 1));
  EXPECT_EQ(cell.GetPixel(1, 0), source.GetPixel(3, 1));

  // Releasing the active target also clears the active slot, so nothing reads a surface that went
  // back to the pool. The last ReadPixels then has no source and throws.
  RenderTarget::ReleaseTemporary(same);
  RenderTarget::ReleaseTemporary(half);
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
  EXPECT_EQ(RenderTarget::Active(), nullptr);
  EXPECT_THROW(cell.ReadPixels(PixelRect{0, 0, 1, 1}, 0, 0), std::logic_error);
}

TEST(ImageTest, ThePoolKeepsSmallTemporariesAndFreesLargeOnes) {
  std::weak_ptr<RenderTarget> small, large;
  {
    // The block ends the test's own hold on both targets, so the weak pointers tell whether the
    // pool still keeps them.
    auto a = RenderTarget::GetTemporary(61, 37);
    auto b = RenderTarget::GetTemporary(3000, 3000);  // 36 MB of pixels
    small = a;
    large = b;
    RenderTarget::ReleaseTemporary(a);
    RenderTarget::ReleaseTemporary(b);
  }
  EXPECT_FALSE(small.expired());
  EXPECT_TRUE(large.expired()) << "a released full-size surface must not stay pooled";
  // The same size gets the pooled object itself, lent out anew, so it has to be released once
  // more.
  EXPECT_EQ(RenderTarget::GetTemporary(61, 37), small.lock());
  RenderTarget::ReleaseTemporary(small.lock());
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
}

// A target starts transparent black everywhere, whether newly made (a large one included) or
// reused from the pool after it was drawn into.
TEST(ImageTest, NewAndReusedTargetsStartTransparent) {
  const auto transparent = [](const RenderTarget& t) {
    return std::all_of(t.Pixels().begin(), t.Pixels().end(),
                       [](Color32 c) { return c == Color32{}; });
  };
  const RenderTarget screen(1280, 720);
  EXPECT_EQ(screen.Pixels().size(), 1280u * 720u);
  EXPECT_TRUE(transparent(screen));
  auto drawn = RenderTarget::GetTemporary(5, 3);
  // Blue left from the first use would show in the check below, and the equal pointers prove that
  // the target was reused, not made afresh.
  for (Color32& c : drawn->MutablePixels()) c = kBlue;
  RenderTarget::ReleaseTemporary(drawn);
  auto reused = RenderTarget::GetTemporary(5, 3);
  EXPECT_EQ(reused, drawn);
  EXPECT_TRUE(transparent(*reused));
  RenderTarget::ReleaseTemporary(reused);
}

TEST(ImageTest, SpriteCoversTheWholeTextureByDefault) {
  auto sprite = Sprite::Create(std::make_shared<Texture>(30, 20));
  EXPECT_EQ(sprite->Rect().width, 30);
  EXPECT_EQ(sprite->Rect().height, 20);
  EXPECT_EQ(sprite->PivotX(), 0.5f);
  EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);
  // Without a texture there is no sprite, so callers must test the result.
  EXPECT_EQ(Sprite::Create(nullptr), nullptr);
}

}  // namespace
}  // namespace platform
