#pragma once
// Pieces of the demo scenes' JSON descriptions (engine/scene_description.h): colours, stretched
// rectangles, plain fills and the overlay canvas every demo scene uses (scaled from 1920 x 1080,
// matching width and height halfway, with a raycaster).

#include <nlohmann/json.hpp>

namespace devserver::demo {

inline nlohmann::json Rgba(float r, float g, float b, float a = 1) {
  return {{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

// A rectangle stretched over its parent.
inline nlohmann::json Full() {
  return {{"type", "engine.ui.RectTransform"},
          {"fields",
           {{"anchorMin", {{"x", 0}, {"y", 0}}},
            {"anchorMax", {{"x", 1}, {"y", 1}}},
            {"sizeDelta", {{"x", 0}, {"y", 0}}}}}};
}

inline nlohmann::json Fill(nlohmann::json colour, bool raycast = false) {
  return {{"type", "engine.ui.Image"},
          {"fields", {{"color", std::move(colour)}, {"raycastTarget", raycast}}}};
}

// The components of a scene's root canvas.
inline nlohmann::json ScaledCanvas() {
  return {Full(),
          {{"type", "engine.ui.Canvas"}},
          {{"type", "engine.ui.CanvasScaler"},
           {"fields",
            {{"uiScaleMode", 1},
             {"referenceResolution", {{"x", 1920}, {"y", 1080}}},
             {"matchWidthOrHeight", 0.5}}}},
          {{"type", "engine.ui.GraphicRaycaster"}}};
}

}  // namespace devserver::demo
