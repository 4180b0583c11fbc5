#pragma once
// The demo's playing-card art, drawn here with Cairo (no outside artwork): 52 faces and a back,
// each a PNG of kCardWidth x kCardHeight pixels. A face is a white rounded card with its rank and
// suit in two corners and a large suit in the middle, red for hearts and diamonds; the back is
// a deep red card with a gold lattice. Faces are keyed by card name ("Spades_Queen", the
// CardManager key), the back by "Back".

#include <map>
#include <string>

namespace devserver {

inline constexpr int kCardWidth = 120;
inline constexpr int kCardHeight = 168;

// Card name -> PNG bytes, for the 52 faces and "Back". Throws std::runtime_error when Cairo fails.
std::map<std::string, std::string> DrawCardPngs();

// The same as "data:image/png;base64,..." texts, for scene descriptions.
std::map<std::string, std::string> CardDataUrls();

}  // namespace devserver
