#pragma once
// A video player that renders into a render target, driven by the engine's frame loop.
//
// VideoPlayback (a CurrentService) makes players. A player plays the file at `url` (a path) into
// `targetTexture`. Prepare() starts loading; IsPrepared() turns true once the first frame can be
// shown. Play() starts (or prepares and then starts) playback on the engine's unscaled clock;
// frames are shown at the file's rate, and when the player falls behind (skipOnDrop) it jumps to
// the frame that is due. A player that does not loop stops after its last frame (IsPlaying()
// turns false). Stop() ends playback and forgets the prepared file.
// Errors (a missing, unreadable or undecodable file) are reported through ErrorReceived with the
// player and a message, from the engine's I/O step, never from inside Prepare or Play; after an
// error the player is neither prepared nor playing. A player moves on in the I/O step of each
// frame of the engine that was current when it was made; without an engine it never moves.
// Prepare asks that engine for a prompt frame (Engine::RequestPromptFrame): the file is opened in
// the next I/O step.
// The Linux player decodes uncompressed YUV4MPEG2 (.y4m) files: 4:2:0 (C420, C420jpeg,
// C420paldv, C420mpeg2), 4:4:4 and mono, 8 bits, frames within the image size limits. Colours
// follow BT.601 in the range the header names ("XCOLORRANGE=FULL" or "=LIMITED"); without one,
// 4:2:0 and 4:4:4 frames are limited range and mono frames full range. Each shown frame is
// converted once, at the target's size (scaled bilinearly). It has no sound. Main thread only.

#include <memory>
#include <string>

#include "base/current_service.h"
#include "base/image.h"
#include "engine/event.h"

namespace platform {

class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;

  std::string url;
  std::shared_ptr<RenderTarget> targetTexture;
  bool playOnAwake = false;  // players never start on their own; kept for scene data
  bool isLooping = false;
  bool skipOnDrop = true;

  engine::Event<VideoPlayer&, const std::string&> ErrorReceived;

  virtual void Prepare() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool IsPrepared() const = 0;
  virtual bool IsPlaying() const = 0;
};

class VideoPlayback : public CurrentService<VideoPlayback> {
 public:
  virtual ~VideoPlayback() = default;
  virtual std::unique_ptr<VideoPlayer> CreatePlayer() = 0;

  // The Linux .y4m player.
  static VideoPlayback& Default();
};

}  // namespace platform
