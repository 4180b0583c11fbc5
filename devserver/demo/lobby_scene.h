#pragma once
// The demo lobby scene ("MainScene") the development content server hands out, laid out as a
// card-game lobby (the canvas scales from 1920 x 1080 matching width and height halfway, so a
// 16:9 screen gets 1920 x 1080 units and a 9:16 one 1080 x 1920). In landscape the login card's
// columns and the lobby's tiles sit side by side; on a portrait screen (AspectLayout) they stack,
// switching when a resize crosses the square:
// - the login root: title, a card with the phone sign-in panel (registration card: mobile number
//   and "Get OTP"; verification card: code, referral code, "Verify & Play", resend countdown,
//   change number), the guest button, the on-screen keypads of the number and the code, the 18+
//   consent sentence with its terms and privacy links, and the flow's status line;
// - the lobby root: a top bar with avatar, player name and ID and the balance, the
//   "Announcements" ticker row the marquee takes over, a featured game tile whose button opens
//   the play scene (the card table unless told otherwise; off, under a "games unavailable"
//   notice, while no code module is loaded), a
//   "Refer & Earn" button opening the referral code panel (a locked slot stays shown there: the
//   player's own code and the code entered), and the player details and lobby games the login
//   flow writes into its summary label;
// - the referral code panel (inactive until opened), an event system and the login flow.
// The balance, the avatar initial and the play button are the shell's own lobby views, so the
// lobby works whichever code module is loaded. The flow's backend address is left empty so it
// follows the signed manifest's API base URL; it builds its toast from the built-in template.
// Status and error lines wrap over as many lines as their boxes hold and shrink to fit longer
// texts; the referral fields take codes of up to 32 characters (the backend's have 14).
// Objects are listed flat, each naming its parent.

#include <string>

namespace devserver {

// The scene description as JSON text; the referral panel asks the backend at `backendUrl`
// (empty: the panel's production default); PLAY NOW opens `playScene` (empty: the card table).
std::string DemoLobbySceneJson(const std::string& backendUrl = "",
                               const std::string& playScene = "");

}  // namespace devserver
