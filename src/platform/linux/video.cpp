/*
 * Plays Y4M files frame by frame from the engine's pump. Prepare and Play mostly record what is
 * wanted; the pump then opens the file, shows frame 0 and, while playing, picks the frame due by
 * the engine's clock. Each shown frame is read into one reused buffer and converted into the
 * target texture. Errors end in Fail, which returns the player to Idle before it reports them.
 */
#include "platform/video.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "base/current_service_impl.h"
#include "base/files.h"
#include "engine/engine.h"
#include "platform/linux/y4m_stream.h"
#include "platform/linux/yuv_frame_converter.h"

namespace platform {
template class CurrentService<VideoPlayback>;

namespace {

class Y4mPlayer final : public VideoPlayer {
 public:
  Y4mPlayer() {
    if (engine::Engine* current = engine::Engine::TryCurrent()) {
      engine_ = current;
      pump_ = current->AddPump([this] { Pump(); });
    }
  }

  void Prepare() override {
    if (state_ != State::Idle) return;
    state_ = State::Preparing;
    if (engine_) engine_->RequestPromptFrame();  // the file is opened in the next I/O step
  }
  void Play() override {
    if (state_ == State::Prepared) return BeginPlayback();
    // Remembered until the pump has loaded the file; Prepare does nothing if loading is already
    // under way.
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
    // Load may just have failed, and Stop has then dropped the stream.
    if (!stream_) return;
    if (state_ == State::Prepared && playRequested_) BeginPlayback();
    if (state_ == State::Playing) Advance();
  }

  void BeginPlayback() {
    playRequested_ = false;
    state_ = State::Playing;
    // Frames are timed from here, so a replay starts again at frame 0.
    playStart_ = engine_ ? engine_->realtimeSinceStartup() : 0;
  }

  void Load() {
    // Only plain files: opening a pipe blocks until a writer comes, and a device has no end.
    if (!FileExists(url)) return Fail("Cannot open video file.");
    file_.open(url, std::ios::binary);
    if (!file_) return Fail("Cannot open video file.");
    std::string error;
    stream_ = OpenY4m(file_, error);
    if (!stream_) return Fail(error);
    planes_.resize(stream_->frameBytes);
    // Frame 0 is on screen before the player counts as prepared. On failure ShowFrame has already
    // called Fail, so returning is enough.
    if (!ShowFrame(0)) return;
    state_ = State::Prepared;
  }

  void Advance() {
    if (!engine_) return;
    const double elapsed = engine_->realtimeSinceStartup() - playStart_;
    // At 25 frames per second, 0.5 s gives floor(12.5), which is frame 12.
    auto due = static_cast<std::int64_t>(std::floor(elapsed * stream_->framesPerSecond));
    const auto count = static_cast<std::int64_t>(stream_->frameOffsets.size());
    if (due >= count) {
      if (!isLooping) {
        // The last frame stays on screen.
        if (shownFrame_ != count - 1 && !ShowFrame(count - 1)) return;
        state_ = State::Prepared;
        return;
      }
      // With 100 frames, 205 becomes 5. As 5 lies before the frame last shown, shownFrame_ goes
      // back to -1, and playback without skipping resumes at frame 0 instead of running past the
      // end.
      due %= count;
      if (due < shownFrame_) shownFrame_ = -1;
    }
    if (due == shownFrame_) return;
    // With frame 10 shown and 14 due, skipping jumps to 14; otherwise 11 is shown now and 12 at
    // the next pump, so playback lags but misses no frame.
    ShowFrame(skipOnDrop ? due : std::min(due, shownFrame_ + 1));
  }

  // Reads the frame and converts it once, straight into the target at the target's size.
  bool ShowFrame(std::int64_t index) {
    // Error flags left by an earlier read would make the seek and the read fail.
    file_.clear();
    file_.seekg(stream_->frameOffsets[static_cast<std::size_t>(index)]);
    if (!file_.read(reinterpret_cast<char*>(planes_.data()),
                    static_cast<std::streamsize>(planes_.size()))) {
      Fail("Cannot read video frame.");
      return false;
    }
    if (targetTexture) {
      RenderTarget& target = *targetTexture;
      // The converter is built for one output size, so it is replaced when the target's size
      // changes and reused otherwise.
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
    // Stopping comes first, so that a handler which calls Prepare or Play again is not undone
    // afterwards.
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
  // -1 means no frame yet, which makes shownFrame_ + 1 the first frame.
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
