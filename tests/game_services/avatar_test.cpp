/*
 * Checks how avatars pass between data URLs, files, textures and sprites, without a network. One
 * path decodes Base64 or file bytes into a texture and wraps it in a sprite; the other copies a
 * sprite's rectangle into a readable texture, scales it if asked and encodes it as a JPEG data
 * URL. Refused input gives null, false or an empty optional. Some tests also compare texture and
 * render target counts, which are shared by the process, so a leaked temporary shows up there.
 */
#include "game_services/MervaloAvatarUtility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include "base/log.h"

#include "support/guarded_text.h"
#include "support/ui_png_writer.h"

namespace Mervalo::Client::UI {
namespace {

using platform::Color32;
using platform::PixelRect;
using platform::RenderTarget;
using platform::Sprite;
using platform::Texture;
using testsupport::MakePng;
using testsupport::ToBase64;

std::vector<std::uint8_t> TwoByTwoPng() {
  // Top row: red, green. Bottom row: blue, white.
  return MakePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

TEST(AvatarDataUrlTest, DecodeCases) {
  const std::string png64 = ToBase64(TwoByTwoPng());
  struct Case {
    std::string reference;
    bool decodes;
  };
  const Case cases[] = {
      {"DATA:IMAGE/png;base64," + png64, true},
      {"data:image/png;base64,", false},
      {"data:image/png;base64" + png64, false},  // no comma
      {"https://cdn.example/avatar.png", false},
      {"", false},
      {" data:image/png;base64," + png64, false},
      {"data:image/png;base64,abc", false},    // missing padding
      {"data:image/png;base64,ab=c", false},   // data after padding
      {"data:image/png;base64,YW Jj", false},  // white space inside
      {"data:image/png;base64,====", false},
      {"data:image/x;whatever," + png64, true},  // the media type is not examined
  };
  for (const auto& c : cases) {
    // The old bytes show that a refusal empties the output, and that a success replaces its
    // content instead of appending.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(MervaloAvatarUtility::TryDecodeDataUrl(c.reference, bytes), c.decodes) << c.reference;
    if (c.decodes) {
      EXPECT_EQ(bytes, TwoByTwoPng());
    } else {
      EXPECT_TRUE(bytes.empty());
    }
  }
}

// Telling a data URL from another reference reads its first characters only, however long.
TEST(AvatarDataUrlTest, OtherReferencesAreRefusedFromTheirStart) {
  const testsupport::GuardedText reference("https://cdn.example/avatar.png?",
                                           testsupport::GuardedText::ReadableHead);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(MervaloAvatarUtility::TryDecodeDataUrl(reference.view(), bytes));
}

TEST(AvatarDataUrlTest, SpriteFromDataUrlHasExactPixels) {
  std::shared_ptr<Sprite> sprite;
  ASSERT_TRUE(MervaloAvatarUtility::TryCreateSpriteFromDataUrl(
      "data:image/png;base64," + ToBase64(TwoByTwoPng()), sprite));
  const Texture& texture = *sprite->GetTexture();
  EXPECT_EQ(texture.Name(), "AvatarDataUrl");
  // MakePng takes rows from the top while GetPixel counts y from the bottom, so (0, 0) is the
  // third colour given and (1, 1) the second.
  EXPECT_EQ(texture.GetPixel(0, 0), (Color32{0, 0, 255, 255}));  // bottom-left: blue
  EXPECT_EQ(texture.GetPixel(1, 1), (Color32{0, 255, 0, 255}));  // top-right: green
  EXPECT_EQ(sprite->Rect().width, 2);
  EXPECT_EQ(sprite->PivotY(), 0.5f);
  EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);

  // Valid Base64 of bytes that are no image: decoded, but no sprite.
  EXPECT_FALSE(
      MervaloAvatarUtility::TryCreateSpriteFromDataUrl("data:image/png;base64,aGVsbG8=", sprite));
  // The sprite from the first call is gone: failure clears the output, so no caller goes on with a
  // stale avatar.
  EXPECT_EQ(sprite, nullptr);
  EXPECT_EQ(MervaloAvatarUtility::CreateSpriteFromBytes({}, "x"), nullptr);
}

TEST(AvatarScaleTest, ScaleTable) {
  struct Case {
    int width, height, maxDimension, newWidth, newHeight;
  };
  // The longer side becomes the limit and the other follows in proportion: 1000 x 750 at 512 gives
  // 750 * 512 / 1000 = 384. For 3000 x 1 at 100 the short side would be about 0.03 and round to 0,
  // so it is held at 1.
  const Case cases[] = {
      {1000, 750, 512, 512, 384}, {8, 5, 4, 4, 2},  // 2.5 rounds to even
      {3000, 1, 100, 100, 1},     {5, 8, 4, 2, 4}, {1, 3000, 100, 1, 100},
  };
  for (const auto& c : cases) {
    auto source = std::make_shared<Texture>(c.width, c.height);
    auto scaled = MervaloAvatarUtility::ScaleTextureIfNeeded(source, c.maxDimension);
    EXPECT_NE(scaled, source);
    EXPECT_EQ(scaled->Width(), c.newWidth) << c.width << "x" << c.height;
    EXPECT_EQ(scaled->Height(), c.newHeight) << c.width << "x" << c.height;
  }
  auto source = std::make_shared<Texture>(300, 200);
  // A longer side equal to the limit is left alone, and 0 means no limit. Both return the same
  // object, not a copy, so the result may be shared with the caller.
  EXPECT_EQ(MervaloAvatarUtility::ScaleTextureIfNeeded(source, 300), source);
  EXPECT_EQ(MervaloAvatarUtility::ScaleTextureIfNeeded(source, 0), source);
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
}

TEST(AvatarEncodeTest, QualityIsClampedAndNothingLeaks) {
  auto texture = std::make_shared<Texture>(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      texture->SetPixel(
          x, y,
          Color32{static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 90, 255});
    }
  }
  auto expected = [&](int quality) {
    return "data:image/jpeg;base64," + ToBase64(texture->EncodeToJpg(quality));
  };
  const int liveBefore = Texture::LiveCount();
  // Quality is held to 35..95: 10 and -4 must encode exactly as 35 does, and 100 as 95.
  for (auto [given, used] : {std::pair{10, 35}, {100, 95}, {80, 80}, {35, 35}, {-4, 35}}) {
    EXPECT_EQ(MervaloAvatarUtility::EncodeTextureAsDataUrl(texture, 0, given), expected(used))
        << given;
  }
  EXPECT_NE(expected(35), expected(95));
  // Scaled: the output is an 8 x 8 JPEG and the scaled copy is gone afterwards.
  auto url = MervaloAvatarUtility::EncodeTextureAsDataUrl(texture, 8, 80);
  ASSERT_TRUE(url);
  std::shared_ptr<Sprite> back;
  ASSERT_TRUE(MervaloAvatarUtility::TryCreateSpriteFromDataUrl(*url, back));
  EXPECT_EQ(back->GetTexture()->Width(), 8);
  // The decoded sprite keeps a texture alive and has to go first, or the count would be one too
  // high.
  back.reset();
  EXPECT_EQ(Texture::LiveCount(), liveBefore);
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
  EXPECT_EQ(MervaloAvatarUtility::EncodeTextureAsDataUrl(nullptr, 8, 80), std::nullopt);
  EXPECT_EQ(MervaloAvatarUtility::EncodeSpriteAsDataUrl(nullptr, 8, 80), std::nullopt);
}

TEST(AvatarEncodeTest, SpriteOfAnAtlasCellEncodesOnlyThatCell) {
  auto atlas = std::make_shared<Texture>(32, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // The left half is blue, the right half red. The cell starts at x = 16, so blue in the copy
      // would mean that its offset was ignored.
      atlas->SetPixel(x, y, x < 16 ? Color32{0, 0, 255, 255} : Color32{255, 0, 0, 255});
    }
  }
  auto cell = std::make_shared<Sprite>(atlas, PixelRect{16, 0, 16, 16}, 0.5f, 0.5f, 100.0f);
  auto readable = MervaloAvatarUtility::CreateReadableTexture(cell);
  ASSERT_TRUE(readable);
  EXPECT_EQ(readable->Width(), 16);
  EXPECT_EQ(readable->GetPixel(0, 0), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(readable->GetPixel(15, 15), (Color32{255, 0, 0, 255}));

  // The active target is one setting for the whole process. It has to survive the call, and the
  // test clears it afterwards so that later tests start without one.
  const auto previous = std::make_shared<RenderTarget>(4, 4);
  RenderTarget::SetActive(previous);
  auto url = MervaloAvatarUtility::EncodeSpriteAsDataUrl(cell, 0, 90);
  EXPECT_EQ(RenderTarget::Active(), previous);  // the caller's target is current again
  RenderTarget::SetActive(nullptr);
  ASSERT_TRUE(url);
  std::shared_ptr<Sprite> decoded;
  ASSERT_TRUE(MervaloAvatarUtility::TryCreateSpriteFromDataUrl(*url, decoded));
  const Color32 pixel = decoded->GetTexture()->GetPixel(2, 2);
  // JPEG is lossy, so the red is checked by bounds instead of exact values.
  EXPECT_GT(pixel.r, 200);
  EXPECT_LT(pixel.b, 60);
  EXPECT_EQ(MervaloAvatarUtility::CreateReadableTexture(
                std::make_shared<Sprite>(nullptr, PixelRect{}, 0.5f, 0.5f, 100.0f)),
            nullptr);
}

TEST(AvatarEncodeTest, ARectangleOutsideItsTextureIsRefusedBeforeAnyCopy) {
  // The copy is sized by the rectangle: a huge one would take its pixels from nothing. It answers
  // none with a warning, never an exception through the caller.
  platform::CapturingLogSink log;
  auto texture = std::make_shared<Texture>(4, 4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // On a 4 x 4 texture, 3 + 2 = 5 passes the right or top edge and -1 starts left of it. NaN makes
  // ordered comparisons false, so a check that only asks whether a value is too small or too large
  // would let it through.
  for (PixelRect rect :
       {PixelRect{0, 0, 5000, 5000}, PixelRect{3, 0, 2, 2}, PixelRect{0, 3, 1, 2},
        PixelRect{-1, 0, 2, 2}, PixelRect{nan, 0, 1, 1}, PixelRect{0, 0, nan, 1}}) {
    auto sprite = std::make_shared<Sprite>(texture, rect, 0.5f, 0.5f, 100.0f);
    EXPECT_EQ(MervaloAvatarUtility::CreateReadableTexture(sprite), nullptr)
        << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    EXPECT_EQ(MervaloAvatarUtility::EncodeSpriteAsDataUrl(sprite, 0, 80), std::nullopt);
  }
  // Six rectangles with two calls each make 12, so a refusal logs one warning and the encoder adds
  // none of its own.
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning).size(), 12u);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning,
                           "[MervaloAvatarUtility] Sprite rectangle lies outside its texture."));
  EXPECT_EQ(RenderTarget::TemporariesInUse(), 0);
  // 2 + 2 = 4 ends exactly on the edge, which still counts as inside.
  auto corner = std::make_shared<Sprite>(texture, PixelRect{2, 2, 2, 2}, 0.5f, 0.5f, 100.0f);
  EXPECT_EQ(MervaloAvatarUtility::CreateReadableTexture(corner)->Width(), 2);
}

TEST(AvatarFileTest, LoadTextureFromFile) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("avatar_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before a loader gets the path.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return (dir / name).string();
  };
  auto texture = MervaloAvatarUtility::LoadTextureFromFile(write("a.png", TwoByTwoPng()));
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Name(), "AvatarFile");
  EXPECT_EQ(texture->GetPixel(0, 1), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile(write("b.png", {1, 2, 3})), nullptr);
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile((dir / "missing.png").string()), nullptr);
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile(""), nullptr);
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile(dir.string()), nullptr);  // a folder
  // A pipe is no image file: refused at once instead of blocking on a read that never ends.
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile(fifo), nullptr);
  // A file over 8 MiB is refused unread, though it starts with a whole image.
  const std::string large = write("large.png", TwoByTwoPng());
  // The added length is filled with zeros and the image at the start stays whole, so size alone
  // decides: 8388609 bytes are refused, 8388608 are accepted.
  std::filesystem::resize_file(large, (8 << 20) + 1);
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile(large), nullptr);
  std::filesystem::resize_file(large, 8 << 20);
  EXPECT_TRUE(MervaloAvatarUtility::LoadTextureFromFile(large));
  // A blank path is refused even where a file of that name exists.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  write(" ", TwoByTwoPng());
  EXPECT_EQ(MervaloAvatarUtility::LoadTextureFromFile(" "), nullptr);
  // The working folder is changed back before the folder is removed, or the process would be left
  // in one that no longer exists.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Mervalo::Client::UI
