#include "game_services/MervaloAvatarUtility.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/http.h"

namespace Mervalo::Client::UI {
namespace {

using platform::PixelRect;
using platform::RenderTarget;
using platform::Sprite;
using platform::Texture;

// A download fails when it cannot connect within 15 s or then receives nothing for 30 s.
constexpr double kDownloadConnectTimeoutSeconds = 15;
constexpr double kDownloadStallTimeoutSeconds = 30;
constexpr double kDownloadTimeoutSeconds = 45;
constexpr std::size_t kDownloadMaxBytes = std::size_t{8} << 20;

// An image file is read whole into memory: above the size an avatar download may have, it is
// refused unread.
constexpr std::size_t kMaxImageFileBytes = 8 * 1024 * 1024;

// Rounds to the nearest integer, ties to even, as the scale table expects (2.5 -> 2).
int RoundHalfEven(float value) { return static_cast<int>(std::nearbyint(value)); }

// Restores the active render target and releases a temporary one on every exit.
class TemporaryTarget {
 public:
  TemporaryTarget(int width, int height)
      : previous_(RenderTarget::Active()), target_(RenderTarget::GetTemporary(width, height)) {}
  ~TemporaryTarget() {
    RenderTarget::SetActive(previous_);
    RenderTarget::ReleaseTemporary(target_);
  }
  TemporaryTarget(const TemporaryTarget&) = delete;
  TemporaryTarget& operator=(const TemporaryTarget&) = delete;
  RenderTarget& operator*() { return *target_; }
  void MakeActive() { RenderTarget::SetActive(target_); }

 private:
  std::shared_ptr<RenderTarget> previous_;
  std::shared_ptr<RenderTarget> target_;
};

}  // namespace

bool MervaloAvatarUtility::TryDecodeDataUrl(std::string_view avatarReference,
                                            std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!platform::Text::StartsWithIgnoreCase(avatarReference, DataUrlPrefix)) return false;
  const auto comma = avatarReference.find(',');
  if (comma == std::string_view::npos || comma + 1 == avatarReference.size()) return false;
  std::optional<platform::Bytes> decoded =
      platform::DecodeBase64Strict(avatarReference.substr(comma + 1));
  if (!decoded) return false;
  bytes = std::move(*decoded);
  return !bytes.empty();
}

bool MervaloAvatarUtility::TryCreateSpriteFromDataUrl(std::string_view avatarReference,
                                                      std::shared_ptr<Sprite>& sprite) {
  sprite = nullptr;
  std::vector<std::uint8_t> bytes;
  if (!TryDecodeDataUrl(avatarReference, bytes)) return false;
  sprite = CreateSpriteFromBytes(bytes, "AvatarDataUrl");
  return sprite != nullptr;
}

std::shared_ptr<Texture> MervaloAvatarUtility::CreateTextureFromBytes(
    std::span<const std::uint8_t> bytes, const std::string& textureName) {
  if (bytes.empty()) return nullptr;
  auto texture = std::make_shared<Texture>(2, 2);
  if (!texture->LoadImage(bytes)) return nullptr;
  texture->SetName(textureName);
  return texture;
}

std::shared_ptr<Sprite> MervaloAvatarUtility::CreateSpriteFromBytes(
    std::span<const std::uint8_t> bytes, const std::string& spriteName) {
  auto texture = CreateTextureFromBytes(bytes, spriteName);
  if (!texture) return nullptr;
  auto sprite = Sprite::Create(std::move(texture));
  sprite->name = spriteName;
  return sprite;
}

std::shared_ptr<Texture> MervaloAvatarUtility::LoadTextureFromFile(const std::string& filePath) {
  if (platform::Text::IsBlank(filePath)) return nullptr;
  try {
    // Only plain files: a pipe or a device would block the main thread or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(filePath, error)) return nullptr;
    const std::string bytes = platform::ReadFileBytes(filePath, kMaxImageFileBytes);
    return CreateTextureFromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "AvatarFile");
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<Texture> MervaloAvatarUtility::CreateReadableTexture(
    const std::shared_ptr<Sprite>& sprite) {
  if (!sprite || !sprite->GetTexture()) return nullptr;
  const Texture& source = *sprite->GetTexture();
  const PixelRect rect = sprite->Rect();
  // The copy is sized by the rectangle: one outside its texture (or not a number) is refused
  // before any pixel memory is taken, and answers none like the other failures, so a game's bad
  // atlas cell cannot throw through its caller.
  if (!(rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
        rect.x + rect.width <= static_cast<float>(source.Width()) &&
        rect.y + rect.height <= static_cast<float>(source.Height()))) {
    platform::Log::Warning("[MervaloAvatarUtility] Sprite rectangle lies outside its texture.");
    return nullptr;
  }
  auto readable =
      std::make_shared<Texture>(static_cast<int>(rect.width), static_cast<int>(rect.height));
  TemporaryTarget target(source.Width(), source.Height());
  RenderTarget::Blit(source, *target);
  target.MakeActive();
  readable->ReadPixels(rect, 0, 0);
  return readable;
}

std::shared_ptr<Texture> MervaloAvatarUtility::ScaleTextureIfNeeded(
    const std::shared_ptr<Texture>& sourceTexture, int maxDimension) {
  if (!sourceTexture || maxDimension < 1) return sourceTexture;
  const int width = sourceTexture->Width(), height = sourceTexture->Height();
  const int longest = std::max(width, height);
  if (longest <= maxDimension) return sourceTexture;
  const float scale = static_cast<float>(maxDimension) / static_cast<float>(longest);
  const int newWidth = std::max(1, RoundHalfEven(scale * static_cast<float>(width)));
  const int newHeight = std::max(1, RoundHalfEven(scale * static_cast<float>(height)));
  auto scaled = std::make_shared<Texture>(newWidth, newHeight);
  TemporaryTarget target(newWidth, newHeight);
  RenderTarget::Blit(*sourceTexture, *target);
  target.MakeActive();
  scaled->ReadPixels(PixelRect{0, 0, static_cast<float>(newWidth), static_cast<float>(newHeight)},
                     0, 0);
  return scaled;
}

std::optional<std::string> MervaloAvatarUtility::EncodeTextureAsDataUrl(
    const std::shared_ptr<Texture>& texture, int maxDimension, int jpgQuality) {
  if (!texture) return std::nullopt;
  // The scaled copy, when one is made, dies with this scope on every path.
  const std::shared_ptr<Texture> scaled = ScaleTextureIfNeeded(texture, maxDimension);
  const int quality = std::clamp(jpgQuality, 35, 95);
  const std::vector<std::uint8_t> bytes = scaled->EncodeToJpg(quality);
  if (bytes.empty()) return std::nullopt;
  return std::string(JpegDataUrlPrefix) + platform::EncodeBase64(bytes);
}

std::optional<std::string> MervaloAvatarUtility::EncodeSpriteAsDataUrl(
    const std::shared_ptr<Sprite>& sprite, int maxDimension, int jpgQuality) {
  if (!sprite) return std::nullopt;
  const std::shared_ptr<Texture> readable = CreateReadableTexture(sprite);
  return EncodeTextureAsDataUrl(readable, maxDimension, jpgQuality);
}

engine::Task<std::shared_ptr<Sprite>> MervaloAvatarUtility::DownloadSpriteAsync(std::string url) {
  const auto parts = platform::Text::ParseAbsoluteUrl(url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    throw platform::InvalidOperationError(
        "Avatar download refused: only http and https URLs are allowed.");
  }
  platform::HttpRequest request;
  request.url = platform::Text::Trim(url);
  request.connectTimeoutSeconds = kDownloadConnectTimeoutSeconds;
  request.stallTimeoutSeconds = kDownloadStallTimeoutSeconds;
  request.timeoutSeconds = kDownloadTimeoutSeconds;
  request.maxBodyBytes = kDownloadMaxBytes;
  engine::TaskCompletionSource<platform::HttpResponse> completion;
  platform::HttpClient::Current().Send(std::move(request),
                                       [completion](platform::HttpResponse response) mutable {
                                         completion.TrySetResult(std::move(response));
                                       });
  const platform::HttpResponse response = co_await completion.GetTask();
  if (!response.success) throw platform::InvalidOperationError(response.error);
  const auto* data = reinterpret_cast<const std::uint8_t*>(response.body.data());
  auto texture = std::make_shared<Texture>(2, 2);
  if (!texture->LoadImage(std::span<const std::uint8_t>(data, response.body.size()))) {
    co_return nullptr;
  }
  co_return Sprite::Create(std::move(texture));
}

}  // namespace Mervalo::Client::UI
