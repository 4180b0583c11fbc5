#include "platform/video.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/engine.h"
#include "platform/current_service_impl.h"

namespace platform {
template class CurrentService<VideoPlayback>;

namespace {

constexpr std::size_t kMaxHeaderLength = 1024;
constexpr std::int64_t kMaxFrames = 1'000'000;

enum class Chroma { C420, C444, Mono };

struct Y4mStream {
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
  Chroma chroma = Chroma::C420;
  std::vector<std::streamoff> frameOffsets;  // first byte of each frame's planes

  std::size_t FrameBytes() const {
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (chroma) {
      case Chroma::C420:
        return luma + 2 * static_cast<std::size_t>((width + 1) / 2) *
                          static_cast<std::size_t>((height + 1) / 2);
      case Chroma::C444:
        return 3 * luma;
      case Chroma::Mono:
        return luma;
    }
    return luma;
  }
};

// Reads one line ending in '\n' of at most kMaxHeaderLength bytes; false at the end or on a
// longer line.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  char c = 0;
  while (in.get(c)) {
    if (c == '\n') return true;
    if (line.size() >= kMaxHeaderLength) return false;
    line.push_back(c);
  }
  return false;
}

bool ParsePositiveInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  int result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  value = result;
  return result > 0;
}

// Parses the stream header and indexes every frame; nullopt with `error` set on a bad file.
std::optional<Y4mStream> OpenY4m(std::ifstream& in, std::string& error) {
  std::string header;
  if (!ReadLine(in, header) || header.rfind("YUV4MPEG2", 0) != 0) {
    error = "Not a YUV4MPEG2 file.";
    return std::nullopt;
  }
  Y4mStream stream;
  int rateNumerator = 25, rateDenominator = 1;
  std::istringstream tokens(header.substr(9));
  std::string token;
  while (tokens >> token) {
    const char tag = token[0];
    const std::string value = token.substr(1);
    if (tag == 'W' && !ParsePositiveInt(value, stream.width)) {
      error = "Invalid frame width.";
      return std::nullopt;
    }
    if (tag == 'H' && !ParsePositiveInt(value, stream.height)) {
      error = "Invalid frame height.";
      return std::nullopt;
    }
    if (tag == 'F') {
      const auto colon = value.find(':');
      if (colon == std::string::npos || !ParsePositiveInt(value.substr(0, colon), rateNumerator) ||
          !ParsePositiveInt(value.substr(colon + 1), rateDenominator)) {
        error = "Invalid frame rate.";
        return std::nullopt;
      }
    }
    if (tag == 'C') {
      if (value == "420" || value == "420jpeg" || value == "420paldv" || value == "420mpeg2")
        stream.chroma = Chroma::C420;
      else if (value == "444")
        stream.chroma = Chroma::C444;
      else if (value == "mono")
        stream.chroma = Chroma::Mono;
      else {
        error = "Unsupported colour space " + value.substr(0, 16) + ".";
        return std::nullopt;
      }
    }
  }
  if (stream.width == 0 || stream.height == 0 || stream.width > kMaxImageSide ||
      stream.height > kMaxImageSide) {
    error = "Frame size missing or too large.";
    return std::nullopt;
  }
  stream.framesPerSecond = static_cast<double>(rateNumerator) / rateDenominator;
  const auto frameBytes = static_cast<std::streamoff>(stream.FrameBytes());
  const std::streamoff headerEnd = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(headerEnd);
  std::string frameHeader;
  for (std::streamoff at = headerEnd; at < size; at = in.tellg()) {
    if (!ReadLine(in, frameHeader) || frameHeader.rfind("FRAME", 0) != 0) {
      error = "Invalid frame header.";
      return std::nullopt;
    }
    const std::streamoff planes = in.tellg();
    if (planes + frameBytes > size) {
      error = "Truncated frame.";
      return std::nullopt;
    }
    stream.frameOffsets.push_back(planes);
    if (static_cast<std::int64_t>(stream.frameOffsets.size()) > kMaxFrames) {
      error = "Too many frames.";
      return std::nullopt;
    }
    in.seekg(planes + frameBytes);
  }
  if (stream.frameOffsets.empty()) {
    error = "The video has no frames.";
    return std::nullopt;
  }
  return stream;
}

std::uint8_t Clamp(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// BT.601 full-range conversion into a bottom-up RGBA texture.
void ConvertFrame(const Y4mStream& stream, const std::string& planes, Texture& texture) {
  const int w = stream.width, h = stream.height;
  const int cw = stream.chroma == Chroma::C420 ? (w + 1) / 2 : w;
  const auto luma = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const auto chromaSize = stream.chroma == Chroma::C420
                              ? static_cast<std::size_t>(cw) * static_cast<std::size_t>((h + 1) / 2)
                              : luma;
  std::vector<Color32> pixels(luma);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double Y = static_cast<std::uint8_t>(planes[static_cast<std::size_t>(y) * w + x]);
      double cb = 0, cr = 0;
      if (stream.chroma != Chroma::Mono) {
        const int cx = stream.chroma == Chroma::C420 ? x / 2 : x;
        const int cy = stream.chroma == Chroma::C420 ? y / 2 : y;
        const std::size_t at = luma + static_cast<std::size_t>(cy) * cw + cx;
        cb = static_cast<std::uint8_t>(planes[at]) - 128.0;
        cr = static_cast<std::uint8_t>(planes[at + chromaSize]) - 128.0;
      }
      pixels[static_cast<std::size_t>(h - 1 - y) * w + x] =
          Color32{Clamp(Y + 1.402 * cr), Clamp(Y - 0.344136 * cb - 0.714136 * cr),
                  Clamp(Y + 1.772 * cb), 255};
    }
  }
  texture.SetPixels(std::move(pixels));
}

class Y4mPlayer final : public VideoPlayer {
 public:
  Y4mPlayer() {
    if (engine::Engine* current = engine::Engine::TryCurrent()) {
      engine_ = current;
      pump_ = current->AddPump([this] { Pump(); });
    }
  }

  void Prepare() override {
    if (state_ == State::Idle) state_ = State::Preparing;
  }
  void Play() override {
    if (state_ == State::Prepared) return BeginPlayback();
    playRequested_ = true;
    Prepare();
  }
  void Stop() override {
    state_ = State::Idle;
    playRequested_ = false;
    stream_.reset();
    file_.close();
    frameTexture_.reset();
  }
  bool IsPrepared() const override { return state_ == State::Prepared || state_ == State::Playing; }
  bool IsPlaying() const override { return state_ == State::Playing; }

 private:
  enum class State { Idle, Preparing, Prepared, Playing };

  void Pump() {
    if (state_ == State::Preparing) Load();
    if (!stream_) return;
    if (state_ == State::Prepared && playRequested_) BeginPlayback();
    if (state_ == State::Playing) Advance();
  }

  void BeginPlayback() {
    playRequested_ = false;
    state_ = State::Playing;
    playStart_ = engine_ ? engine_->realtimeSinceStartup() : 0;
  }

  void Load() {
    file_.open(url, std::ios::binary);
    if (!file_) return Fail("Cannot open video file.");
    std::string error;
    stream_ = OpenY4m(file_, error);
    if (!stream_) return Fail(error);
    frameTexture_ = std::make_shared<Texture>(stream_->width, stream_->height);
    if (!ShowFrame(0)) return;
    state_ = State::Prepared;
  }

  void Advance() {
    if (!engine_) return;
    const double elapsed = engine_->realtimeSinceStartup() - playStart_;
    auto due = static_cast<std::int64_t>(std::floor(elapsed * stream_->framesPerSecond));
    const auto count = static_cast<std::int64_t>(stream_->frameOffsets.size());
    if (due >= count) {
      if (!isLooping) {
        // The last frame stays on screen.
        if (shownFrame_ != count - 1 && !ShowFrame(count - 1)) return;
        state_ = State::Prepared;
        return;
      }
      due %= count;
      if (due < shownFrame_) shownFrame_ = -1;
    }
    if (due == shownFrame_) return;
    ShowFrame(skipOnDrop ? due : std::min(due, shownFrame_ + 1));
  }

  bool ShowFrame(std::int64_t index) {
    std::string planes(stream_->FrameBytes(), '\0');
    file_.clear();
    file_.seekg(stream_->frameOffsets[static_cast<std::size_t>(index)]);
    if (!file_.read(planes.data(), static_cast<std::streamsize>(planes.size()))) {
      Fail("Cannot read video frame.");
      return false;
    }
    ConvertFrame(*stream_, planes, *frameTexture_);
    if (targetTexture) RenderTarget::Blit(*frameTexture_, *targetTexture);
    shownFrame_ = index;
    return true;
  }

  void Fail(const std::string& message) {
    Stop();
    ErrorReceived.Invoke(*this, message);
  }

  engine::Engine* engine_ = nullptr;
  engine::HookRegistration pump_;
  State state_ = State::Idle;
  bool playRequested_ = false;
  std::ifstream file_;
  std::optional<Y4mStream> stream_;
  std::shared_ptr<Texture> frameTexture_;
  double playStart_ = 0;
  std::int64_t shownFrame_ = -1;
};

class Y4mPlayback final : public VideoPlayback {
 public:
  std::unique_ptr<VideoPlayer> CreatePlayer() override { return std::make_unique<Y4mPlayer>(); }
};

}  // namespace

VideoPlayback& VideoPlayback::Default() {
  static Y4mPlayback playback;
  return playback;
}

}  // namespace platform
