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
#include "platform/linux/yuv_frame_converter.h"

namespace platform {
template class CurrentService<VideoPlayback>;

namespace {

constexpr std::size_t kMaxHeaderLength = 1024;
constexpr std::int64_t kMaxFrames = 1'000'000;
constexpr std::streamoff kSeekThreshold = 64 * 1024;

struct Y4mStream {
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
  YuvLayout layout = YuvLayout::C420;
  YuvRange range = YuvRange::Limited;
  std::size_t frameBytes = 0;
  std::vector<std::streamoff> frameOffsets;  // first byte of each frame's planes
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
  std::optional<YuvRange> namedRange;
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
    if (tag == 'X' && value.rfind("COLORRANGE=", 0) == 0) {
      const std::string range = value.substr(11);
      if (range == "FULL") {
        namedRange = YuvRange::Full;
      } else if (range == "LIMITED") {
        namedRange = YuvRange::Limited;
      } else {
        error = "Unsupported colour range " + range.substr(0, 16) + ".";
        return std::nullopt;
      }
    }
    if (tag == 'C') {
      if (value == "420" || value == "420jpeg" || value == "420paldv" || value == "420mpeg2")
        stream.layout = YuvLayout::C420;
      else if (value == "444")
        stream.layout = YuvLayout::C444;
      else if (value == "mono")
        stream.layout = YuvLayout::Mono;
      else {
        error = "Unsupported colour space " + value.substr(0, 16) + ".";
        return std::nullopt;
      }
    }
  }
  if (!WithinImageLimits(stream.width, stream.height)) {
    error = "Frame size missing or too large.";
    return std::nullopt;
  }
  // YUV frames are limited range unless the header says otherwise; luma-only frames are grey
  // levels as stored.
  stream.range =
      namedRange.value_or(stream.layout == YuvLayout::Mono ? YuvRange::Full : YuvRange::Limited);
  stream.framesPerSecond = static_cast<double>(rateNumerator) / rateDenominator;
  stream.frameBytes = YuvFrameConverter::FrameBytes(stream.width, stream.height, stream.layout);
  const auto frameBytes = static_cast<std::streamoff>(stream.frameBytes);
  const std::streamoff headerEnd = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(headerEnd);
  std::string frameHeader;
  // Positions are counted, not asked of the stream: each tellg is a system call.
  for (std::streamoff at = headerEnd; at < size; at += frameBytes) {
    if (!ReadLine(in, frameHeader) || frameHeader.rfind("FRAME", 0) != 0) {
      error = "Invalid frame header.";
      return std::nullopt;
    }
    at += static_cast<std::streamoff>(frameHeader.size()) + 1;
    const std::streamoff planes = at;
    if (planes + frameBytes > size) {
      error = "Truncated frame.";
      return std::nullopt;
    }
    stream.frameOffsets.push_back(planes);
    if (static_cast<std::int64_t>(stream.frameOffsets.size()) > kMaxFrames) {
      error = "Too many frames.";
      return std::nullopt;
    }
    // A seek drops the stream's buffer: small frames are read past instead, so indexing costs
    // time in proportion to the file, not to frames times the buffer size.
    if (frameBytes < kSeekThreshold)
      in.ignore(frameBytes);
    else
      in.seekg(planes + frameBytes);
  }
  if (stream.frameOffsets.empty()) {
    error = "The video has no frames.";
    return std::nullopt;
  }
  return stream;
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
    converter_.reset();
    planes_ = {};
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
    planes_.resize(stream_->frameBytes);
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

  // Reads the frame and converts it once, straight into the target at the target's size.
  bool ShowFrame(std::int64_t index) {
    file_.clear();
    file_.seekg(stream_->frameOffsets[static_cast<std::size_t>(index)]);
    if (!file_.read(reinterpret_cast<char*>(planes_.data()),
                    static_cast<std::streamsize>(planes_.size()))) {
      Fail("Cannot read video frame.");
      return false;
    }
    if (targetTexture) {
      RenderTarget& target = *targetTexture;
      if (!converter_ || converter_->OutputWidth() != target.Width() ||
          converter_->OutputHeight() != target.Height()) {
        converter_.emplace(stream_->width, stream_->height, stream_->layout, stream_->range,
                           target.Width(), target.Height());
      }
      converter_->Convert(planes_.data(), target.MutablePixels().data());
    }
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
  std::vector<std::uint8_t> planes_;  // the shown frame, reused
  std::optional<YuvFrameConverter> converter_;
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
