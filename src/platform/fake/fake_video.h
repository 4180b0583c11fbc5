#pragma once
// A scriptable video playback for timing tests. Every player it makes plays an imaginary video:
// it becomes prepared `prepareSeconds` after Prepare (never when `neverPrepares`), plays for
// `durationSeconds` on the engine's unscaled clock, and reports `errorMessage` (when not empty)
// instead of becoming prepared, or `playbackErrorAfterSeconds` into playback. Players move on in
// the engine's I/O step, like the real one. `live` lists the players that exist.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/video.h"

namespace platform {

class FakeVideoPlayback final : public VideoPlayback {
 public:
  double prepareSeconds = 0;
  bool neverPrepares = false;
  double durationSeconds = 3;
  std::string errorMessage;
  double playbackErrorAfterSeconds = -1;  // below 0: no error during playback

  class Player;
  std::vector<Player*> live;
  int created = 0;

  std::unique_ptr<VideoPlayer> CreatePlayer() override {
    ++created;
    return std::make_unique<Player>(*this);
  }

  class Player final : public VideoPlayer {
   public:
    explicit Player(FakeVideoPlayback& owner) : owner_(owner) {
      owner_.live.push_back(this);
      engine_ = &engine::Engine::Current();
      pump_ = engine_->AddPump([this] { Pump(); });
    }
    ~Player() override { std::erase(owner_.live, this); }

    void Prepare() override {
      if (state_ != State::Idle) return;
      state_ = State::Preparing;
      prepareStart_ = Now();
    }
    void Play() override {
      if (state_ == State::Prepared) return BeginPlayback();
      playRequested_ = true;
      Prepare();
    }
    void Stop() override {
      state_ = State::Idle;
      playRequested_ = false;
      ++stops;
    }
    bool IsPrepared() const override {
      return state_ == State::Prepared || state_ == State::Playing;
    }
    bool IsPlaying() const override { return state_ == State::Playing; }

    int stops = 0;

   private:
    enum class State { Idle, Preparing, Prepared, Playing };
    double Now() const { return engine_->realtimeSinceStartup(); }

    void Pump() {
      if (state_ == State::Preparing) {
        if (!owner_.errorMessage.empty()) return Fail(owner_.errorMessage);
        if (!owner_.neverPrepares && Now() - prepareStart_ >= owner_.prepareSeconds)
          state_ = State::Prepared;
      }
      if (state_ == State::Prepared && playRequested_) BeginPlayback();
      if (state_ == State::Playing) {
        const double played = Now() - playStart_;
        if (owner_.playbackErrorAfterSeconds >= 0 && played >= owner_.playbackErrorAfterSeconds)
          return Fail("playback failed");
        if (played >= owner_.durationSeconds && !isLooping) state_ = State::Prepared;
      }
    }
    void BeginPlayback() {
      playRequested_ = false;
      state_ = State::Playing;
      playStart_ = Now();
    }
    void Fail(const std::string& message) {
      state_ = State::Idle;
      playRequested_ = false;
      ErrorReceived.Invoke(*this, message);
    }

    FakeVideoPlayback& owner_;
    engine::Engine* engine_;
    engine::HookRegistration pump_;
    State state_ = State::Idle;
    bool playRequested_ = false;
    double prepareStart_ = 0;
    double playStart_ = 0;
  };
};

}  // namespace platform
