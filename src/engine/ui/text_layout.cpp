#include "engine/ui/text_layout.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text.h"
#include "engine/ui/ui_state.h"

namespace engine::ui {
namespace {

// The current engine's default metrics (null: the MetricFont).
struct DefaultMetrics {
  const TextMetrics* metrics = nullptr;
};

constexpr std::array<std::string_view, 25> kSilentTags = {
    "size",      "font",      "sprite",    "material",     "mark",   "align", "voffset",
    "alpha",     "cspace",    "mspace",    "line-height",  "rotate", "style", "s",
    "sup",       "sub",       "nobr",      "indent",       "margin", "pos",   "width",
    "lowercase", "uppercase", "smallcaps", "strikethrough"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return std::string(value.substr(1, value.size() - 2));
  }
  return std::string(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct StyleStack {
  std::vector<Color> colors;
  int bold = 0, italic = 0, underline = 0;
  std::vector<std::string> links;

  TextStyle Current() const {
    TextStyle style;
    if (!colors.empty()) style.color = colors.back();
    style.bold = bold > 0;
    style.italic = italic > 0;
    style.underline = underline > 0;
    if (!links.empty()) style.link = links.back();
    return style;
  }
};

// Applies one tag (the text between < and >). False when it is not a tag we know.
bool ApplyTag(std::string_view body, StyleStack& stack, std::u32string& lineBreak) {
  if (body.empty()) return false;
  const bool closing = body.front() == '/';
  if (closing) body.remove_prefix(1);
  const auto eq = body.find('=');
  const std::string name = Lower(body.substr(0, std::min(eq, body.find(' '))));
  const std::string value = eq == std::string_view::npos ? "" : Unquote(body.substr(eq + 1));
  if (name.empty()) return false;
  auto pop = [](int& counter) { counter = std::max(counter - 1, 0); };
  if (name == "b") {
    closing ? pop(stack.bold) : void(++stack.bold);
  } else if (name == "i") {
    closing ? pop(stack.italic) : void(++stack.italic);
  } else if (name == "u") {
    closing ? pop(stack.underline) : void(++stack.underline);
  } else if (name == "color") {
    if (closing) {
      if (!stack.colors.empty()) stack.colors.pop_back();
    } else {
      auto colour = ParseHtmlColor(value);
      if (!colour) return false;
      stack.colors.push_back(*colour);
    }
  } else if (name == "link") {
    if (closing) {
      if (!stack.links.empty()) stack.links.pop_back();
    } else {
      stack.links.push_back(value);
    }
  } else if (name == "br") {
    if (closing) return false;
    lineBreak.assign(1, U'\n');
  } else if (std::find(kSilentTags.begin(), kSilentTags.end(), name) == kSilentTags.end()) {
    return false;
  }
  return true;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const platform::Text::Utf8Sequence sequence = platform::Text::DecodeUtf8At(text, i);
    out += sequence.codePoint == platform::Text::kInvalidCodePoint ? U'\uFFFD' : sequence.codePoint;
    i += sequence.length;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) platform::Text::AppendUtf8(out, cp);
  return out;
}

std::optional<Color> ParseHtmlColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return {};
    for (char c : hex) {
      if (HexDigit(c) < 0) return {};
    }
    const bool shortForm = hex.size() <= 4;
    const std::size_t channels = shortForm ? hex.size() : hex.size() / 2;
    float values[4] = {1, 1, 1, 1};
    for (std::size_t k = 0; k < channels; ++k) {
      const int v =
          shortForm ? HexDigit(hex[k]) * 17 : HexDigit(hex[2 * k]) * 16 + HexDigit(hex[2 * k + 1]);
      values[k] = static_cast<float>(v) / 255.0f;
    }
    return Color{values[0], values[1], values[2], values[3]};
  }
  static const std::pair<std::string_view, Color> kNames[] = {
      {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},          {"white", {1, 1, 1, 1}},
      {"black", {0, 0, 0, 1}},         {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.5f, 0, 1}},     {"purple", {0.63f, 0.13f, 0.94f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
      {"clear", {0, 0, 0, 0}}};
  const std::string lower = Lower(text);
  for (const auto& [name, colour] : kNames) {
    if (lower == name) return colour;
  }
  return {};
}

std::vector<StyledChar> ParseMarkup(std::string_view text, bool markup) {
  const std::u32string cps = DecodeUtf8(text);
  std::vector<StyledChar> out;
  StyleStack stack;
  auto emit = [&](char32_t cp) { out.push_back({cp, stack.Current()}); };
  // The first '>' after the current '<', kept while it lies ahead, so that text full of '<'
  // is scanned once rather than once per bracket.
  std::size_t nextClose = 0;
  bool nextCloseKnown = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (markup && c == U'<') {
      if (!nextCloseKnown || (nextClose != std::u32string::npos && nextClose <= i)) {
        nextClose = cps.find(U'>', i + 1);
        nextCloseKnown = true;
      }
      const auto close = nextClose;
      // A '<' inside the brackets makes this one no tag; found without copying the body.
      const auto nextOpen = close == std::u32string::npos ? close : cps.find(U'<', i + 1);
      if (close != std::u32string::npos && nextOpen > close) {
        const std::string body = EncodeUtf8(std::u32string_view(cps).substr(i + 1, close - i - 1));
        std::u32string lineBreak;
        if (ApplyTag(body, stack, lineBreak)) {
          for (char32_t b : lineBreak) emit(b);
          i = close;
          continue;
        }
      }
    } else if (markup && c == U'&') {
      const std::u32string_view rest = std::u32string_view(cps).substr(i);
      static const std::pair<std::u32string_view, char32_t> kEntities[] = {
          {U"&lt;", U'<'}, {U"&gt;", U'>'}, {U"&amp;", U'&'}};
      bool matched = false;
      for (const auto& [entity, value] : kEntities) {
        if (rest.starts_with(entity)) {
          emit(value);
          i += entity.size() - 1;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    emit(c);
  }
  return out;
}

std::string PrintedText(const std::vector<StyledChar>& chars) {
  std::u32string cps;
  for (const auto& c : chars) cps += c.codePoint;
  return EncodeUtf8(cps);
}

const TextMetrics& TextMetrics::Default() {
  static const MetricFont font;
  const TextMetrics* metrics = UiState<DefaultMetrics>().metrics;
  return metrics ? *metrics : font;
}

void TextMetrics::SetDefault(const TextMetrics* metrics) {
  UiState<DefaultMetrics>().metrics = metrics;
}

void TextMetrics::Advances(const std::vector<StyledChar>& chars, float fontSize, float* out) const {
  for (std::size_t i = 0; i < chars.size(); ++i)
    out[i] = Advance(chars[i].codePoint, fontSize, chars[i].style.bold);
}

TextLayout LayoutText(const std::vector<StyledChar>& chars, const TextLayoutSettings& settings,
                      const TextMetrics& metrics) {
  TextLayout layout;
  const float size = settings.fontSize;
  std::vector<float> advances(chars.size());
  if (!chars.empty()) metrics.Advances(chars, size, advances.data());
  auto advance = [&](std::size_t i) { return advances[i]; };
  // Lines as index ranges [begin, end) of printed characters, without their breaking spaces.
  struct Line {
    std::size_t begin, end;
    float width;
  };
  std::vector<Line> lines;
  // A box with no width wraps at every opportunity (rather than not at all).
  const bool wrap = settings.wrap;
  float unwrappedWidth = 0;
  std::size_t i = 0;
  while (i <= chars.size()) {
    std::size_t paragraphEnd = i;
    while (paragraphEnd < chars.size() && chars[paragraphEnd].codePoint != U'\n') ++paragraphEnd;
    float full = 0;
    for (std::size_t k = i; k < paragraphEnd; ++k) full += advance(k);
    unwrappedWidth = std::max(unwrappedWidth, full);
    if (!wrap) {
      lines.push_back({i, paragraphEnd, full});
    } else {
      std::size_t begin = i;
      float width = 0;
      std::size_t lastSpace = std::string::npos;
      for (std::size_t k = i; k < paragraphEnd; ++k) {
        const float a = advance(k);
        const bool space = chars[k].codePoint == U' ';
        if (!space && width + a > settings.boxSize.x + 0.001f && k > begin) {
          if (lastSpace != std::string::npos && lastSpace >= begin) {
            float w = 0;
            for (std::size_t m = begin; m < lastSpace; ++m) w += advance(m);
            lines.push_back({begin, lastSpace, w});
            begin = lastSpace + 1;
          } else {
            lines.push_back({begin, k, width});
            begin = k;
          }
          width = 0;
          for (std::size_t m = begin; m < k; ++m) width += advance(m);
          lastSpace = std::string::npos;
        }
        if (space) lastSpace = k;
        width += a;
      }
      lines.push_back({begin, paragraphEnd, width});
    }
    i = paragraphEnd + 1;
  }
  const float lineHeight = metrics.LineHeight(size);
  const float total = lineHeight * static_cast<float>(lines.size());
  const float fromTop = VerticalFractionFromTop(settings.alignment);
  const float top = settings.boxSize.y - (settings.boxSize.y - total) * fromTop;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const Line& line = lines[n];
    // Spaces never break a line, so a wrapped line may end in some: they do not count when
    // the line is aligned.
    float aligned = line.width;
    for (std::size_t k = line.end; wrap && k > line.begin && chars[k - 1].codePoint == U' '; --k)
      aligned -= advance(k - 1);
    float x = (settings.boxSize.x - aligned) * HorizontalFraction(settings.alignment);
    const float y = top - lineHeight * static_cast<float>(n + 1);
    for (std::size_t k = line.begin; k < line.end; ++k) {
      const float a = advance(k);
      layout.glyphs.push_back({k, Rect{x, y, a, lineHeight}, static_cast<int>(n)});
      x += a;
    }
    layout.lineWidths.push_back(line.width);
  }
  layout.preferredWidth = unwrappedWidth;
  layout.preferredHeight = total;
  return layout;
}

std::string HitTestLink(const std::vector<StyledChar>& chars, const TextLayout& layout,
                        Vector2 point) {
  for (const auto& glyph : layout.glyphs) {
    if (glyph.box.Contains(point) && !chars[glyph.index].style.link.empty()) {
      return chars[glyph.index].style.link;
    }
  }
  return "";
}

}  // namespace engine::ui
