#pragma once
// The demo lobby scene ("MainScene") the development content server hands out: one canvas with
// the login root (guest button, status label) and the lobby root (player name and ID labels,
// the "Announcements" row the marquee takes over), an event system, and the login flow wired to
// them. The flow's backend address is left empty so that it follows the signed manifest's API
// base URL; it builds its toast from the built-in template at wake.

namespace devserver {

inline constexpr const char* kDemoLobbySceneJson = R"json({
  "objects": [
    { "name": "EventSystem",
      "components": [ { "type": "UnityEngine.EventSystems.EventSystem" } ] },
    { "id": "canvas", "name": "LobbyCanvas",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } },
        { "type": "UnityEngine.Canvas" },
        { "type": "UnityEngine.UI.GraphicRaycaster" } ] },

    { "id": "loginRoot", "name": "LoginRoot", "parent": "canvas",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } } ] },
    { "id": "guestObject", "name": "GuestButton", "parent": "loginRoot",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 0}, "sizeDelta": {"x": 400, "y": 96} } },
        { "type": "UnityEngine.UI.Image" },
        { "type": "UnityEngine.UI.Button", "id": "guestButton" } ] },
    { "name": "GuestLabel", "parent": "guestObject",
      "components": [
        { "type": "UnityEngine.RectTransform", "fields": { "sizeDelta": {"x": 400, "y": 96} } },
        { "type": "UnityEngine.UI.Text", "fields": { "text": "Play as Guest", "fontSize": 32 } } ] },
    { "name": "StatusLabel", "parent": "loginRoot",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": -200}, "sizeDelta": {"x": 1200, "y": 60} } },
        { "type": "UnityEngine.UI.Text", "id": "statusLabel", "fields": { "fontSize": 28 } } ] },

    { "id": "lobbyRoot", "name": "LobbyRoot", "parent": "canvas", "active": false,
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0} } } ] },
    { "name": "PlayerName", "parent": "lobbyRoot",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 300}, "sizeDelta": {"x": 800, "y": 60} } },
        { "type": "UnityEngine.UI.Text", "id": "playerName", "fields": { "fontSize": 36 } } ] },
    { "name": "PlayerId", "parent": "lobbyRoot",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 240}, "sizeDelta": {"x": 800, "y": 60} } },
        { "type": "UnityEngine.UI.Text", "id": "playerId", "fields": { "fontSize": 28 } } ] },
    { "id": "announcements", "name": "Announcements", "parent": "lobbyRoot",
      "components": [
        { "type": "UnityEngine.RectTransform",
          "fields": { "anchoredPosition": {"x": 0, "y": 400}, "sizeDelta": {"x": 1600, "y": 56} } } ] },
    { "id": "announcementRow", "name": "AnnouncementRow", "parent": "announcements",
      "components": [
        { "type": "UnityEngine.RectTransform", "fields": { "sizeDelta": {"x": 1600, "y": 56} } } ] },
    { "name": "AnnouncementText", "parent": "announcementRow",
      "components": [
        { "type": "UnityEngine.RectTransform", "fields": { "sizeDelta": {"x": 1600, "y": 56} } },
        { "type": "UnityEngine.UI.Text",
          "fields": { "text": "Welcome to Mervalo", "fontSize": 28 } } ] },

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
