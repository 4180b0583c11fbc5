#pragma once
// Registers the UI component types and their fields in the ComponentRegistry, so that scene
// descriptions can hold them. Runs once when the library loads; calling it again re-registers.
//
// Type names (the engine's own namespace): "engine.ui.RectTransform", "engine.ui.Canvas",
// "engine.ui.CanvasScaler", "engine.ui.GraphicRaycaster", "engine.ui.CanvasRenderer",
// "engine.ui.CanvasGroup", "engine.ui.Image", "engine.ui.RawImage", "engine.ui.RectMask2D",
// "engine.ui.Text", "engine.ui.RichText", "engine.ui.Button", "engine.ui.InputField",
// "engine.ui.Slider", "engine.ui.LayoutElement", "engine.ui.HorizontalLayoutGroup",
// "engine.ui.VerticalLayoutGroup", "engine.ui.AspectLayout", "engine.ui.EventSystem".
// Field values: Vector2 {"x", "y"}; Color {"r", "g", "b", "a"}; RectOffset {"left", "right",
// "top", "bottom"}; enums as their numbers; events {"sceneListeners": [{"target": {"ref": id},
// "method": name}]}. Field names are the C++ member names. An input field's text
// and content type and a slider's range and value are set in code (they go through setters).

namespace engine::ui {

void RegisterUiComponents();

}  // namespace engine::ui
