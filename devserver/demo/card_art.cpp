/*
 * Paints playing cards with Cairo and returns them as PNG bytes or data URLs. DrawCard owns the
 * surface and the encoding and calls a painter, Face or Back, to fill it. DrawCardPngs runs it for
 * the whole deck and CardDataUrls encodes that result. Nothing is cached, so a call to either
 * draws all the cards again.
 */
#include "devserver/demo/card_art.h"

#include <cairo.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/crypto.h"

namespace devserver {
namespace {

// The index is shared with `kSuitGlyphs`, and Face takes 1 and 2 as the red suits. These words
// also form the keys that card_table_scene.cpp looks up.
const char* const kSuits[] = {"Clubs", "Diamonds", "Hearts", "Spades"};
const char* const kSuitGlyphs[] = {"\u2663", "\u2666", "\u2665", "\u2660"};
// Index 0 is the ace and 12 the king; Face treats 10 and above as court cards.
const char* const kRanks[] = {"Ace",   "Two",  "Three", "Four", "Five",  "Six", "Seven",
                              "Eight", "Nine", "Ten",   "Jack", "Queen", "King"};
const char* const kRankMarks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Starts a fresh sub-path, so no line is drawn from the previous current point to the first arc.
  // Cairo joins the four corner arcs with the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void CentredText(cairo_t* cr, const char* text, double cx, double cy, double size) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  // Centres the inked box, not the text origin. With cx 60, width 20 and bearing 2 the origin is
  // 48, so the ink runs from 50 to 70.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, text);
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  // Cairo may deliver the PNG in several pieces, so they are appended.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws one card with `paint` and answers its PNG bytes.
template <class Paint>
std::string DrawCard(Paint paint) {
  // Cairo returns an error object rather than null, so a failed creation shows up in the status of
  // the PNG write.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCardWidth, kCardHeight);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, Append, &png);
  // Released before the status test, so the throw leaks nothing.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("the card art could not be drawn");
  return png;
}

void Face(cairo_t* cr, int suit, int rank) {
  // Inset by 1 because the 2-wide border is centred on the path and would otherwise be cut off at
  // the edge.
  RoundedRect(cr, 1, 1, kCardWidth - 2, kCardHeight - 2, 10);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.52);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  if (suit == 1 || suit == 2) {
    cairo_set_source_rgb(cr, 0.8, 0.08, 0.1);
  } else {
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
  }
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  CentredText(cr, kRankMarks[rank], 20, 22, 24);
  CentredText(cr, kSuitGlyphs[suit], 20, 46, 20);
  // The lower corner, upside down.
  cairo_save(cr);
  // Half a turn about the card's centre: the mark at (20, 22) lands at (100, 146).
  cairo_translate(cr, kCardWidth, kCardHeight);
  cairo_rotate(cr, M_PI);
  CentredText(cr, kRankMarks[rank], 20, 22, 24);
  CentredText(cr, kSuitGlyphs[suit], 20, 46, 20);
  cairo_restore(cr);
  CentredText(cr, kSuitGlyphs[suit], kCardWidth / 2.0, kCardHeight / 2.0, rank >= 10 ? 58 : 68);
  if (rank >= 10) CentredText(cr, kRankMarks[rank], kCardWidth / 2.0, kCardHeight / 2.0 + 44, 26);
}

void Back(cairo_t* cr) {
  RoundedRect(cr, 1, 1, kCardWidth - 2, kCardHeight - 2, 10);
  cairo_set_source_rgb(cr, 0.98, 0.97, 0.94);
  cairo_fill(cr);
  RoundedRect(cr, 7, 7, kCardWidth - 14, kCardHeight - 14, 7);
  cairo_set_source_rgb(cr, 0.55, 0.06, 0.1);
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  cairo_set_source_rgba(cr, 0.98, 0.78, 0.22, 0.8);
  cairo_set_line_width(cr, 2);
  // Starts a card height to the left, as the 45-degree lines shift by 168 on their way down and
  // would otherwise miss a lower corner.
  for (int d = -kCardHeight; d < kCardWidth + kCardHeight; d += 14) {
    cairo_move_to(cr, d, 0);
    cairo_line_to(cr, d + kCardHeight, kCardHeight);
    cairo_move_to(cr, d, kCardHeight);
    cairo_line_to(cr, d + kCardHeight, 0);
  }
  // One stroke for the whole lattice, so the translucent gold does not build up where lines cross.
  cairo_stroke(cr);
  cairo_reset_clip(cr);
  cairo_set_source_rgb(cr, 0.98, 0.78, 0.22);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_arc(cr, kCardWidth / 2.0, kCardHeight / 2.0, 24, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.55, 0.06, 0.1);
  CentredText(cr, "M", kCardWidth / 2.0, kCardHeight / 2.0, 30);
}

}  // namespace

std::map<std::string, std::string> DrawCardPngs() {
  std::map<std::string, std::string> cards;
  // Suit 3 with rank 11 gives the key "Spades_Queen".
  for (int suit = 0; suit < 4; ++suit)
    for (int rank = 0; rank < 13; ++rank)
      cards[std::string(kSuits[suit]) + "_" + kRanks[rank]] =
          DrawCard([&](cairo_t* cr) { Face(cr, suit, rank); });
  cards["Back"] = DrawCard(Back);
  return cards;
}

std::map<std::string, std::string> CardDataUrls() {
  std::map<std::string, std::string> urls;
  for (auto& [name, png] : DrawCardPngs()) {
    const platform::Bytes bytes(png.begin(), png.end());
    urls[name] = "data:image/png;base64," + platform::EncodeBase64(bytes);
  }
  return urls;
}

}  // namespace devserver
