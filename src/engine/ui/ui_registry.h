#pragma once
// Registers the UI component types and their fields in the ComponentRegistry, so that scene
// descriptions can hold them. Runs once when the library loads; calling it again re-registers.
//
// Type names: "UnityEngine.RectTransform", "UnityEngine.Canvas", "UnityEngine.UI.CanvasScaler",
// "UnityEngine.UI.GraphicRaycaster", "UnityEngine.CanvasRenderer", "UnityEngine.CanvasGroup",
// "UnityEngine.UI.Image", "UnityEngine.UI.RawImage", "UnityEngine.UI.RectMask2D",
// "UnityEngine.UI.Text", "TMPro.TextMeshProUGUI", "UnityEngine.UI.Button",
// "TMPro.TMP_InputField", "UnityEngine.UI.Slider", "UnityEngine.UI.LayoutElement",
// "UnityEngine.UI.HorizontalLayoutGroup", "UnityEngine.UI.VerticalLayoutGroup",
// "UnityEngine.EventSystems.EventSystem".
// Field values: Vector2 {"x", "y"}; Color {"r", "g", "b", "a"}; RectOffset {"left", "right",
// "top", "bottom"}; enums as their numbers; events {"sceneListeners": [{"target": {"ref": id},
// "method": name}]}. Field names are the C++ member names. An input field's text
// and content type and a slider's range and value are set in code (they go through setters).

namespace engine::ui {

void RegisterUiComponents();

}  // namespace engine::ui
