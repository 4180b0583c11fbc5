#pragma once
// The demo lobby scene ("MainScene") the development content server hands out: one canvas with
// the login root (guest button, status label) and the lobby root (player name and ID labels,
// the "Announcements" row the marquee takes over), an event system, and the login flow wired to
// them. The canvas scales from 1920 x 1080 and has a backdrop that pointers pass through. The flow's backend address is left empty so that it follows the signed manifest's API
// base URL; it builds its toast from the built-in template at wake.

namespace devserver {

inline constexpr const char* kDemoLobbySceneJson = R"json({
  "objects": [
    { "name": "EventSystem",
      "components": [ { "type": "engine.ui.EventSystem" } ] },
    { "id": "canvas", "name": "LobbyCanvas",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } },
        { "type": "engine.ui.Canvas" },
        { "type": "engine.ui.CanvasScaler",
          "fields": { "uiScaleMode": 1, "referenceResolution": {"x": 1920, "y": 1080},
                      "matchWidthOrHeight": 0.5 } },
        { "type": "engine.ui.GraphicRaycaster" } ] },
    { "name": "Backdrop", "parent": "canvas",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } },
        { "type": "engine.ui.Image",
          "fields": { "color": {"r": 0.04, "g": 0.22, "b": 0.14, "a": 1}, "raycastTarget": false } } ] },

    { "id": "loginRoot", "name": "LoginRoot", "parent": "canvas",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } } ] },
    { "name": "Title", "parent": "loginRoot",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 220}, "sizeDelta": {"x": 1200, "y": 140} } },
        { "type": "engine.ui.Text",
          "fields": { "text": "MERVALO", "fontSize": 112, "alignment": 4, "fontStyle": 1,
                      "color": {"r": 0.98, "g": 0.8, "b": 0.25, "a": 1}, "raycastTarget": false } } ] },
    { "id": "guestObject", "name": "GuestButton", "parent": "loginRoot",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 0}, "sizeDelta": {"x": 400, "y": 96} } },
        { "type": "engine.ui.Image",
          "fields": { "color": {"r": 0.98, "g": 0.76, "b": 0.2, "a": 1} } },
        { "type": "engine.ui.Button", "id": "guestButton" } ] },
    { "name": "GuestLabel", "parent": "guestObject",
      "components": [
        { "type": "engine.ui.RectTransform", "fields": { "sizeDelta": {"x": 400, "y": 96} } },
        { "type": "engine.ui.Text", "fields": { "text": "Play as Guest", "fontSize": 36, "alignment": 4,
                      "fontStyle": 1, "color": {"r": 0.1, "g": 0.08, "b": 0.05, "a": 1} } } ] },
    { "name": "StatusLabel", "parent": "loginRoot",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": -200}, "sizeDelta": {"x": 1200, "y": 60} } },
        { "type": "engine.ui.Text", "id": "statusLabel",
          "fields": { "fontSize": 28, "alignment": 4 } } ] },

    { "id": "lobbyRoot", "name": "LobbyRoot", "parent": "canvas", "active": false,
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } } ] },
    { "name": "PlayerName", "parent": "lobbyRoot",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 300}, "sizeDelta": {"x": 800, "y": 60} } },
        { "type": "engine.ui.Text", "id": "playerName",
          "fields": { "fontSize": 48, "alignment": 4, "fontStyle": 1 } } ] },
    { "name": "PlayerId", "parent": "lobbyRoot",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 240}, "sizeDelta": {"x": 800, "y": 60} } },
        { "type": "engine.ui.Text", "id": "playerId",
          "fields": { "fontSize": 28, "alignment": 4,
                      "color": {"r": 0.8, "g": 0.9, "b": 0.85, "a": 1} } } ] },
    { "id": "announcements", "name": "Announcements", "parent": "lobbyRoot",
      "components": [
        { "type": "engine.ui.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 400}, "sizeDelta": {"x": 1600, "y": 56} } } ] },
    { "id": "announcementRow", "name": "AnnouncementRow", "parent": "announcements",
      "components": [
        { "type": "engine.ui.RectTransform", "fields": { "sizeDelta": {"x": 1600, "y": 56} } } ] },
    { "name": "AnnouncementText", "parent": "announcementRow",
      "components": [
        { "type": "engine.ui.RectTransform", "fields": { "sizeDelta": {"x": 1600, "y": 56} } },
        { "type": "engine.ui.Text",
          "fields": { "text": "Welcome to Mervalo", "fontSize": 28, "alignment": 4,
                      "color": {"r": 0.98, "g": 0.8, "b": 0.25, "a": 1} } } ] },

    { "name": "LoginFlow",
      "components": [
        { "type": "Mervalo.Client.Auth.MervaloLoginFlow",
          "fields": { "androidBaseUrl": "",
                      "guestButton": {"ref": "guestButton"},
                      "socketStatusLabel": {"ref": "statusLabel"},
                      "loginRoot": {"ref": "loginRoot"},
                      "lobbyRoot": {"ref": "lobbyRoot"},
                      "playerNameLabel": {"ref": "playerName"},
                      "playerIdLabel": {"ref": "playerId"} } } ] }
  ]
})json";

}  // namespace devserver
