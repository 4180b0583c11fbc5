#include "platform/image.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(texture.GetPixel(0, 0), kBlue);
  EXPECT_EQ(texture.GetPixel(1, 0), kHalfWhite);
  EXPECT_EQ(texture.GetPixel(0, 1), kRed);
  EXPECT_EQ(texture.GetPixel(1, 1), kGreen);
  EXPECT_EQ(texture.Pixels().front(), kBlue);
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
    texture.SetPixel(0, 0, kRed);
    EXPECT_FALSE(texture.LoadImage(bytes)) << bytes.size();
    EXPECT_EQ(texture.Width(), 3);
    EXPECT_EQ(texture.GetPixel(0, 0), kRed);
  }
}

TEST(ImageTest, OversizedImagesAreRefusedFromTheHeader) {
  // The headers claim huge images but carry no data: refusal comes before any decoding.
  for (auto [w, h] : {std::pair{4097u, 1u}, {1u, 4097u}, {4000u, 4001u}, {100000u, 100000u}}) {
    Texture texture(1, 1);
    EXPECT_FALSE(texture.LoadImage(PngHeaderOnly(w, h))) << w << "x" << h;
  }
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
  RenderTarget::Blit(source, *half);
  // Each target pixel averages a 2x2 block of the source.
  EXPECT_EQ(half->GetPixel(0, 0), (Color32{15, 0, 15, 255}));
  EXPECT_EQ(half->GetPixel(1, 0), (Color32{75, 0, 75, 255}));
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 2);

  RenderTarget::SetActive(same);
  Texture cell(2, 1);
  cell.ReadPixels(PixelRect{2, 1, 2, 1}, 0, 0);
  EXPECT_EQ(cell.GetPixel(0, 0), source.GetPixel(2, 1));
  EXPECT_EQ(cell.GetPixel(1, 0), source.GetPixel(3, 1));

  RenderTarget::ReleaseTemporary(same);
  RenderTarget::ReleaseTemporary(half);
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
  EXPECT_EQ(RenderTarget::Active(), nullptr);
  EXPECT_THROW(cell.ReadPixels(PixelRect{0, 0, 1, 1}, 0, 0), std::logic_error);
}

TEST(ImageTest, ThePoolKeepsSmallTemporariesAndFreesLargeOnes) {
  std::weak_ptr<RenderTarget> small, large;
  {
    auto a = RenderTarget::GetTemporary(61, 37);
    auto b = RenderTarget::GetTemporary(3000, 3000);  // 36 MB of pixels
    small = a;
    large = b;
    RenderTarget::ReleaseTemporary(a);
    RenderTarget::ReleaseTemporary(b);
  }
  EXPECT_FALSE(small.expired());
  EXPECT_TRUE(large.expired()) << "a released full-size surface must not stay pooled";
  EXPECT_EQ(RenderTarget::GetTemporary(61, 37), small.lock());
  RenderTarget::ReleaseTemporary(small.lock());
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
}

TEST(ImageTest, SpriteCoversTheWholeTextureByDefault) {
  auto sprite = Sprite::Create(std::make_shared<Texture>(30, 20));
  EXPECT_EQ(sprite->Rect().width, 30);
  EXPECT_EQ(sprite->Rect().height, 20);
  EXPECT_EQ(sprite->PivotX(), 0.5f);
  EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);
  EXPECT_EQ(Sprite::Create(nullptr), nullptr);
}

}  // namespace
}  // namespace platform
