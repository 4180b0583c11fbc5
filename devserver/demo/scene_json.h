#pragma once
// Pieces of the demo scenes' JSON descriptions (engine/scene_description.h): colours, stretched
// rectangles, plain fills, portrait placements and the overlay canvas every demo scene uses (scaled
// from 1920 x 1080, matching width and height halfway, with a raycaster: 1920 x 1080 units on a
// 16:9 landscape screen, 1080 x 1920 on a 9:16 portrait one).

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

// Gives a scene object a second placement for portrait screens (engine/ui/aspect_layout.h): its
// rectangle, the first of its components, stays the landscape one.
inline void AddPortraitPlacement(nlohmann::json& object, const nlohmann::json& portraitRect) {
  nlohmann::json& components = object["components"];
  components.push_back(
      {{"type", "engine.ui.AspectLayout"},
       {"fields", {{"landscape", components[0]["fields"]}, {"portrait", portraitRect["fields"]}}}});
}

}  // namespace devserver::demo
