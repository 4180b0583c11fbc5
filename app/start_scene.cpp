/*
 * Builds the start scene as JSON text in two steps: settings are read from the environment, then
 * merged into a fixed tree of objects that the scene manager receives as a string. Small helpers
 * return JSON fragments for rectangles, texts, images, buttons and canvases, and
 * StartSceneDescription nests them. Components are wired by "ref" entries naming an "id" elsewhere
 * in the tree, so both ends have to change together. Object names matter too: the shell looks up
 * "Bootstrap", and ScreenStateName looks up "LoadingRoot", "PercentText", "UpdatePopup" and
 * "StartScreen".
 */
#include "app/start_scene.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/environment.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

namespace shell {

namespace {

using nlohmann::json;

// Anchors at the parent's opposite corners with a zero sizeDelta give a rectangle as large as its
// parent, whatever size that has.
json Stretched() {
  return {{"type", "engine.ui.RectTransform"},
          {"fields",
           {{"anchorMin", {{"x", 0}, {"y", 0}}},
            {"anchorMax", {{"x", 1}, {"y", 1}}},
            {"sizeDelta", {{"x", 0}, {"y", 0}}}}}};
}

// Sets no anchors, so the position and size count from the component's own defaults. Units are
// those of the canvas's 1920x1080 reference resolution, not window pixels.
json Sized(float x, float y, float width, float height) {
  return {
      {"type", "engine.ui.RectTransform"},
      {"fields",
       {{"anchoredPosition", {{"x", x}, {"y", y}}}, {"sizeDelta", {{"x", width}, {"y", height}}}}}};
}

// Channels run from 0 to 1. Alpha is opaque unless given; the update popup's dimmer passes 0.9.
json Rgba(float r, float g, float b, float a = 1) {
  return {{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

// The box is 1000 wide and 1.6 times the font size high, so size 32 gives 51.2 and the 128 title
// 204.8. The id belongs to the object, not to its Text component, so a "ref" to it names the
// object. Raycasts are off, which keeps a label from taking the pointer from a button beneath it.
json TextObject(const std::string& id, const std::string& name, float y, const std::string& text,
                json colour = Rgba(1, 1, 1), int size = 32, bool bold = false) {
  return {{"id", id},
          {"name", name},
          {"components",
           {Sized(0, y, 1000, static_cast<float>(size) * 1.6f),
            {{"type", "engine.ui.Text"},
             {"fields",
              {{"text", text},
               {"fontSize", size},
               {"alignment", 4},
               {"fontStyle", bold ? 1 : 0},
               {"color", std::move(colour)},
               {"raycastTarget", false}}}}}}};
}

// A plain decorative rectangle. It gets no id, so no "ref" can point to it.
json Filled(const std::string& name, float x, float y, float width, float height, json colour) {
  return {{"name", name},
          {"components",
           {Sized(x, y, width, height),
            {{"type", "engine.ui.Image"},
             {"fields", {{"color", std::move(colour)}, {"raycastTarget", false}}}}}}};
}

// The loading bar: a dark track whose gold fill the slider stretches to its value.
json ProgressBar() {
  // Here the id "progressSlider" sits on the Slider component, while "progressFill" names the
  // child object that the slider's fillRect refers to. The slider is not interactable: it displays
  // progress and takes no input.
  return {{"name", "ProgressBar"},
          {"components",
           {Sized(0, -260, 800, 22),
            {{"type", "engine.ui.Image"},
             {"fields", {{"color", Rgba(0.01f, 0.08f, 0.05f)}, {"raycastTarget", false}}}},
            {{"type", "engine.ui.Slider"},
             {"id", "progressSlider"},
             {"fields", {{"interactable", false}, {"fillRect", {{"ref", "progressFill"}}}}}}}},
          {"children",
           {{{"id", "progressFill"},
             {"name", "ProgressFill"},
             {"components",
              {Stretched(),
               {{"type", "engine.ui.Image"},
                {"fields", {{"color", Rgba(0.98f, 0.78f, 0.22f)}, {"raycastTarget", false}}}}}}}}}};
}

// A full-screen backdrop that pointers pass through.
json Backdrop(json colour) {
  return {{"name", "Backdrop"},
          {"components",
           {Stretched(),
            {{"type", "engine.ui.Image"},
             {"fields", {{"color", std::move(colour)}, {"raycastTarget", false}}}}}}};
}

// `children` has to be a JSON array. In nlohmann::json a braced list turns into an object when
// each element is a two-element array starting with a string, and into an array otherwise; this is
// why callers wrap even a single child object in one more pair of braces.
json Canvas(const std::string& name, int sortingOrder, json children, bool active = true) {
  return {{"name", name},
          {"active", active},
          {"components",
           {Stretched(),
            {{"type", "engine.ui.Canvas"}, {"fields", {{"sortingOrder", sortingOrder}}}},
            {{"type", "engine.ui.CanvasScaler"},
             {"fields",
              {{"uiScaleMode", 1},
               {"referenceResolution", {{"x", 1920}, {"y", 1080}}},
               {"matchWidthOrHeight", 0.5}}}},
            {{"type", "engine.ui.GraphicRaycaster"}}}},
          {"children", std::move(children)}};
}

// The label's id and name are derived by adding "Label": "retryButton" gets a child
// "retryButtonLabel". Only the label turns raycasts off; the button's own image leaves that field
// alone, since it is the part meant to be pressed.
json Button(const std::string& id, const std::string& name, float y, const std::string& label) {
  return {
      {"id", id},
      {"name", name},
      {"components",
       {Sized(0, y, 400, 96),
        {{"type", "engine.ui.Image"}, {"fields", {{"color", Rgba(0.98f, 0.76f, 0.2f)}}}},
        {{"type", "engine.ui.Button"}}}},
      {"children",
       {TextObject(id + "Label", name + "Label", 0, label, Rgba(0.1f, 0.08f, 0.05f), 36, true)}}};
}

}  // namespace

// Neither variable is required, and a problem with one does not affect the other: the URL is
// stored before the key file is looked at, so it survives each early return or failure below.
StartSceneSettings StartSceneSettingsFromEnvironment() {
  StartSceneSettings settings;
  const auto& environment = platform::Environment::Current();
  if (const auto url = environment.Get("MERVALO_BACKEND_URL"); !platform::Text::IsBlank(url))
    settings.updateCheckBaseUrl = platform::Text::Trim(url);
  const auto keyFile = environment.Get("MERVALO_MANIFEST_PUBLIC_KEY_FILE");
  // Unset and blank are treated alike: a warning, and a scene without a key.
  if (platform::Text::IsBlank(keyFile)) {
    platform::Log::Warning(
        "[mervalo-shell] MERVALO_MANIFEST_PUBLIC_KEY_FILE is not set; no manifest key.");
    return settings;
  }
  // An unparsable file or a record of the wrong shape ends in the log instead of stopping the
  // start. The key is assigned last, so a failure leaves that setting as it was.
  try {
    const std::string text = platform::ReadTextFile(platform::Text::Trim(keyFile));
    const json record = json::parse(text);
    // Valid JSON is not enough: a file holding [] or "abc" parses but is refused here.
    if (!record.is_object()) throw std::runtime_error("the key record is not a JSON object");
    // Stored as re-serialized text, which StartSceneDescription can therefore parse again.
    settings.manifestPublicKeyJson = record.dump();
  } catch (const std::exception& e) {
    platform::Log::Error(std::string("[mervalo-shell] Manifest public key file unusable: ") +
                         e.what());
  }
  return settings;
}

// Expects manifestPublicKeyJson to be empty or valid JSON; other text makes the parse below throw
// out of this function.
std::string StartSceneDescription(const StartSceneSettings& settings) {
  json bootstrapFields = {{"service", {{"ref", "service"}}},
                          {"loadingUi", {{"ref", "loadingUi"}}},
                          {"retryButton", {{"ref", "retryButton"}}},
                          {"appUpdateGate", {{"ref", "gate"}}},
                          {"splashVideoFileName", settings.splashVideoFileName}};
  // An empty setting leaves the field out altogether, so the component keeps its own value instead
  // of being given an empty string.
  if (!settings.updateCheckBaseUrl.empty())
    bootstrapFields["androidBaseUrl"] = settings.updateCheckBaseUrl;
  // Parsed so that the key is nested as an object; assigning the text itself would store one
  // quoted string.
  if (!settings.manifestPublicKeyJson.empty())
    bootstrapFields["signedManifestPublicKey"] = json::parse(settings.manifestPublicKeyJson);

  // The status and percent texts start empty and are reached through the loading UI's references.
  // ScreenStateName reads the digits of "PercentText" to name its state, for instance "loading-25"
  // for 37%.
  json loadingRoot = {
      {"id", "loadingRoot"},
      {"name", "LoadingRoot"},
      {"components", {Stretched()}},
      {"children",
       {Backdrop(Rgba(0.04f, 0.22f, 0.14f)),
        TextObject("loadingTitle", "LoadingTitle", 150, "MERVALO", Rgba(0.98f, 0.8f, 0.25f), 128,
                   true),
        TextObject("loadingTagline", "LoadingTagline", 50, "Cards  -  Casino  -  Live",
                   Rgba(0.72f, 0.84f, 0.78f), 34),
        TextObject("statusText", "StatusText", -190, ""), ProgressBar(),
        TextObject("percentText", "PercentText", -320, "", Rgba(0.98f, 0.8f, 0.25f), 40, true),
        Button("retryButton", "RetryButton", -430, "Retry")}}};
  // Starts inactive. The full-size image behind the card does not switch raycasts off, unlike
  // Backdrop. With centred pivots the edge strip ends flush with the card's top: 256 + 8 / 2 = 520
  // / 2 = 260.
  json popup = {
      {"id", "popupRoot"},
      {"name", "UpdatePopup"},
      {"active", false},
      {"components",
       {Stretched(),
        {{"type", "engine.ui.Image"}, {"fields", {{"color", Rgba(0.01f, 0.05f, 0.03f, 0.9f)}}}}}},
      {"children",
       {Filled("PopupCard", 0, 0, 960, 520, Rgba(0.03f, 0.16f, 0.11f)),
        Filled("PopupEdge", 0, 256, 960, 8, Rgba(0.98f, 0.78f, 0.22f)),
        TextObject("popupTitle", "Title", 150, "", Rgba(0.98f, 0.8f, 0.25f), 54, true),
        TextObject("popupMessage", "Message", 20, "", Rgba(1, 1, 1), 30),
        Button("updateNowButton", "UpdateNowButton", -150, "Update now")}}};

  // The sorting orders 0, 10 and 20 stack the start screen, the loading overlay and the update
  // popup, with gaps for more canvases. The loading UI and the update gate each sit on the parent
  // of the root they refer to, so that deactivating the root leaves the component's own object
  // active. The fragments built above are moved in and must not be used afterwards.
  json description = {
      {"objects",
       {{{"id", "boot"},
         {"name", "Bootstrap"},
         {"components",
          {{{"type", "Mervalo.Client.RemoteContent.MervaloRemoteContentService"},
            {"id", "service"}},
           {{"type", "Mervalo.Client.RemoteContent.MervaloRemoteBootstrap"},
            {"fields", std::move(bootstrapFields)}}}}},
        {{"name", "EventSystem"}, {"components", {{{"type", "engine.ui.EventSystem"}}}}},
        // Under everything: the loading screen's look, so the first frame after the splash (and
        // any frame the overlay is hidden before the lobby opens) shows it, never plain black.
        Canvas("StartCanvas", 0,
               {{{"name", "StartScreen"},
                 {"components", {Stretched()}},
                 {"children",
                  {Backdrop(Rgba(0.04f, 0.22f, 0.14f)),
                   TextObject("startTitle", "StartTitle", 150, "MERVALO", Rgba(0.98f, 0.8f, 0.25f),
                              128, true),
                   TextObject("startTagline", "StartTagline", 50, "Cards  -  Casino  -  Live",
                              Rgba(0.72f, 0.84f, 0.78f), 34)}}}}),
        Canvas("LoadingCanvas", 10,
               {{{"name", "LoadingScreen"},
                 {"components",
                  {Stretched(),
                   {{"type", "Mervalo.Client.RemoteContent.MervaloRemoteLoadingUi"},
                    {"id", "loadingUi"},
                    {"fields",
                     {{"service", {{"ref", "service"}}},
                      {"loadingRoot", {{"ref", "loadingRoot"}}},
                      {"statusText", {{"ref", "statusText"}}},
                      {"percentText", {{"ref", "percentText"}}},
                      {"progressSlider", {{"ref", "progressSlider"}}}}}}}},
                 {"children", {std::move(loadingRoot)}}}}),
        Canvas("UpdateCanvas", 20,
               {{{"id", "gateObject"},
                 {"name", "AppUpdateGate"},
                 {"components",
                  {{{"type", "Mervalo.Client.Auth.MervaloAppUpdateGate"},
                    {"id", "gate"},
                    {"fields",
                     {{"popupRoot", {{"ref", "popupRoot"}}},
                      {"titleLabel", {{"ref", "popupTitle"}}},
                      {"messageLabel", {{"ref", "popupMessage"}}},
                      {"updateNowButton", {{"ref", "updateNowButton"}}}}}}}},
                 {"children", {std::move(popup)}}}})}}};
  // dump() throws on a string that is not valid UTF-8, so the settings' texts have to be UTF-8.
  return description.dump();
}

}  // namespace shell
