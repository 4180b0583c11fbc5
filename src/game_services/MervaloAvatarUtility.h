#pragma once
// Avatar images for the downloaded games: image data URLs ("data:image/...;base64,...") to
// sprites and back, encoded bytes and files to textures, sprite cells to readable textures, and
// image downloads to sprites.
//
// Decoding reports failure as false or null; encoding lets encoder errors through after its
// clean-up. Textures made here are RGBA, readable, and belong to the caller; sprites cover their
// whole texture with the pivot at the centre and 100 pixels per unit. Encoded avatars are JPEG
// data URLs ("data:image/jpeg;base64,"), scaled down so the longer side is at most maxDimension
// (below 1: no limit), at a quality clamped into 35..95. Images over 4096 pixels a side or 16
// million pixels are refused, and so are image files over 8 MiB. CreateReadableTexture answers
// null (and logs a warning) for a sprite whose rectangle does not lie inside its texture. Main
// thread only; downloads complete in the frame loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "engine/task.h"

namespace Mervalo::Client::UI {

class MervaloAvatarUtility {
 public:
  static constexpr std::string_view DataUrlPrefix = "data:image/";
  static constexpr std::string_view JpegDataUrlPrefix = "data:image/jpeg;base64,";

  static bool TryCreateSpriteFromDataUrl(std::string_view avatarReference,
                                         std::shared_ptr<platform::Sprite>& sprite);
  static bool TryDecodeDataUrl(std::string_view avatarReference, std::vector<std::uint8_t>& bytes);
  static std::shared_ptr<platform::Sprite> CreateSpriteFromBytes(
      std::span<const std::uint8_t> bytes, const std::string& spriteName);
  static std::shared_ptr<platform::Texture> LoadTextureFromFile(const std::string& filePath);
  static std::optional<std::string> EncodeSpriteAsDataUrl(
      const std::shared_ptr<platform::Sprite>& sprite, int maxDimension, int jpgQuality);
  static std::optional<std::string> EncodeTextureAsDataUrl(
      const std::shared_ptr<platform::Texture>& texture, int maxDimension, int jpgQuality);
  static std::shared_ptr<platform::Texture> CreateReadableTexture(
      const std::shared_ptr<platform::Sprite>& sprite);

  // GETs an image through platform::HttpClient::Current() and makes a sprite of it. Only http and
  // https URLs are sent (others fail at once with an InvalidOperationError). A failed request
  // fails the task with an InvalidOperationError carrying the client's error text; an answer that
  // is no decodable image (or too large) gives null. The request fails with "Request timeout" when
  // it is not connected within 15 s, receives nothing for 30 s or is not over within 45 s, and
  // with "Response too large" past 8 MiB of answer.
  static engine::Task<std::shared_ptr<platform::Sprite>> DownloadSpriteAsync(std::string url);

  // The source itself when no scaling is needed, else a new scaled copy (longer side =
  // maxDimension, each side rounded half to even and at least 1). Public for tests.
  static std::shared_ptr<platform::Texture> ScaleTextureIfNeeded(
      const std::shared_ptr<platform::Texture>& sourceTexture, int maxDimension);

 private:
  static std::shared_ptr<platform::Texture> CreateTextureFromBytes(
      std::span<const std::uint8_t> bytes, const std::string& textureName);
};

}  // namespace Mervalo::Client::UI
