#pragma once
// Application: process-wide settings that start-up hooks write and the shell's loop reads, the
// hooks that run before the first scene of an engine loads, and the quit request.
// - TargetFrameRate: frames per second the shell aims at; -1 (the default) lets the shell choose.
// - VSyncCount: 0 = off, 1 (the default) = every vertical blank.
// - SleepTimeout: kSystemSetting (the default) or kNeverSleep.
// Hooks run in the order they were added, once per engine, before its first scene load; one that
// throws is logged as an error and the others still run.

#include <functional>
#include <string>

namespace engine {

class Application {
 public:
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  static int VSyncCount();
  static void SetVSyncCount(int count);
  static int SleepTimeout();
  static void SetSleepTimeout(int timeout);

  static void AddBeforeFirstSceneLoad(std::string name, std::function<void()> hook);
  static void RunBeforeFirstSceneLoadHooks();

  static void Quit();
  static bool IsQuitRequested();

  // Back to the defaults, quit request cleared (hooks stay registered). For tests.
  static void ResetSettings();
};

}  // namespace engine
