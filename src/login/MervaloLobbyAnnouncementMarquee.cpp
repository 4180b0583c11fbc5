/*
 * Turns a list of announcements into one line of rich text and scrolls it through a clipped row on
 * two identical labels. Each route that changes the entries fills the active list and then
 * rebuilds the text, writes it to both labels and lays them out again. The layout measures the
 * text and stores its width and the row's width, which the per-frame scrolling uses to move the
 * labels and to send one back behind the other. References, mask and second label must therefore
 * be in place before the text is refreshed.
 */
#include "login/MervaloLobbyAnnouncementMarquee.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <re2/re2.h>

#include "base/html_entities.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace Mervalo::Client::UI {

using engine::GameObject;
using engine::ui::Color;
using engine::ui::RectTransform;
using engine::ui::TextGraphic;

namespace {

// Matches an opening or closing tag of a known name in either letter case. The word boundary after
// the name keeps longer words out: "<b>" matches, "<bonus>" does not. Compiled once, on first use.
const RE2& MarkupPattern() {
  static const RE2 pattern = [] {
    RE2::Options options;
    options.set_case_sensitive(false);
    return RE2(
        "</?(color|b|i|u|size|sprite|font|material|mark|align|voffset|alpha|cspace|mspace|"
        "line-height|rotate|style)\\b[^>]*>",
        options);
  }();
  return pattern;
}

const RE2& Segments() {
  static const RE2 pattern{std::string(MervaloLobbyAnnouncementMarquee::SegmentPattern)};
  return pattern;
}

// Works byte by byte, which is sound for UTF-8 because '&', '<' and '>' never occur inside a
// multi-byte character.
std::string EscapeRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Alpha is dropped. Clamping keeps each channel within two hex digits, so six digits and the
// terminator fit the buffer. For the default amountColor, 0.8666667 * 255 rounds to 221 and
// 0.2901961 * 255 to 74, giving FFDD4A.
std::string WrapColor(const std::string& text, const Color& colour, bool bold) {
  auto channel = [](float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", channel(colour.r), channel(colour.g),
                channel(colour.b));
  return "<color=#" + std::string(hex) + ">" + (bold ? "<b>" + text + "</b>" : text) + "</color>";
}

std::string DecodeAnnouncementMessage(const std::optional<std::string>& message) {
  std::string decoded = platform::Html::DecodeCharacterReferences(message.value_or(""));
  std::string out;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // The two bytes are a no-break space in UTF-8. They become a plain space before the trim, so
    // such spaces at either end go too. At the last byte compare sees a one-byte piece, which
    // cannot match.
    if (decoded.compare(i, 2, "\xC2\xA0") == 0) {
      out += ' ';
      ++i;
    } else {
      out += decoded[i];
    }
  }
  return platform::Text::Trim(out);
}

// Searches depth first and tests the root itself before its children, so with duplicate names the
// first one in hierarchy order wins. Gives null when nothing matches.
GameObject* FindDescendantByName(GameObject* root, std::string_view name) {
  if (root->name() == name) return root;
  for (GameObject* child : root->children())
    if (GameObject* found = FindDescendantByName(child, name)) return found;
  return nullptr;
}

RectTransform* FindTickerViewport(GameObject* announcements) {
  RectTransform* best = nullptr;
  float bestWidth = 0;
  for (GameObject* child : announcements->children()) {
    auto* rect = child->GetComponent<RectTransform>();
    if (!rect || !child->GetComponentInChildren<TextGraphic>(true)) continue;
    // A rect that has no computed width yet is judged by its sizeDelta. The comparison below is
    // strict, so of two equally wide rows the first stays chosen.
    const float width = rect->rect().width > 0 ? rect->rect().width : rect->sizeDelta.x;
    if (!best || width > bestWidth) {
      best = rect;
      bestWidth = width;
    }
  }
  return best;
}

// Labels with the clone suffix are passed over, so configuring a row again finds the original and
// does not make a copy of the copy. If the row holds nothing but clones, the first of them is
// used.
TextGraphic* FindPrimaryText(const GameObject* row) {
  const auto labels = row->GetComponentsInChildren<TextGraphic>(true);
  for (TextGraphic* label : labels) {
    if (!label->gameObject().name().ends_with(MervaloLobbyAnnouncementMarquee::RuntimeCloneSuffix))
      return label;
  }
  return labels.empty() ? nullptr : labels.front();
}

}  // namespace

// The lookups come before the first change, so a false result leaves the scene as it was. A
// repeated call reuses the mask and component already on the row and just hands over the new
// entries.
bool MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(GameObject* lobbyRoot,
                                                               const Announcements& announcements) {
  if (!lobbyRoot) return false;
  GameObject* root = FindDescendantByName(lobbyRoot, AnnouncementRootName);
  if (!root) return false;
  RectTransform* row = root ? FindTickerViewport(root) : nullptr;
  if (!row) return false;
  TextGraphic* label = FindPrimaryText(&row->gameObject());
  if (!label) return false;
  GameObject& rowObject = row->gameObject();
  if (!rowObject.GetComponent<engine::ui::RectMask2D>())
    rowObject.AddComponent<engine::ui::RectMask2D>();
  auto* marquee = rowObject.GetComponent<MervaloLobbyAnnouncementMarquee>();
  if (!marquee) marquee = rowObject.AddComponent<MervaloLobbyAnnouncementMarquee>();
  marquee->ConfigureRuntime(row, label, announcements);
  return true;
}

void MervaloLobbyAnnouncementMarquee::Awake() {
  // This goes first: the mask needs the viewport and the copy needs the primary label that it
  // finds.
  ResolveReferences();
  EnsureMask();
  EnsureSecondaryText();
  RefreshFromCurrentText();
}

void MervaloLobbyAnnouncementMarquee::ConfigureRuntime(RectTransform* targetViewport,
                                                       TextGraphic* primaryText,
                                                       const Announcements& announcements) {
  viewport = targetViewport;
  announcementText = primaryText;
  ResolveReferences();
  EnsureMask();
  EnsureSecondaryText();
  // The label's text must be kept before SetAnnouncements overwrites it with rendered markup. It
  // is taken only while the fallback is blank, so later calls do not replace the scene's text with
  // an earlier announcement.
  if (platform::Text::IsBlank(fallbackMessage_) && announcementText)
    fallbackMessage_ = announcementText->text;
  SetAnnouncements(announcements);
}

// Fills in only the references that are unset, but looks up the primary rect again each time so
// that it follows a label replaced by ConfigureRuntime.
void MervaloLobbyAnnouncementMarquee::ResolveReferences() {
  if (!viewport) viewport = GetComponent<RectTransform>();
  if (!announcementText && viewport) announcementText = FindPrimaryText(&viewport->gameObject());
  primaryRect_ =
      announcementText ? announcementText->gameObject().GetComponent<RectTransform>() : nullptr;
}

void MervaloLobbyAnnouncementMarquee::EnsureMask() {
  if (viewport && !viewport->gameObject().GetComponent<engine::ui::RectMask2D>())
    viewport->gameObject().AddComponent<engine::ui::RectMask2D>();
}

void MervaloLobbyAnnouncementMarquee::EnsureSecondaryText() {
  TextGraphic* primary = announcementText.get();
  // A label on this object itself is never copied: the copy would carry this component, whose
  // wake would copy it again without end.
  if (!primary || &primary->gameObject() == &gameObject()) return;
  GameObject* parent = primary->gameObject().parent();
  const std::string cloneName = primary->gameObject().name() + std::string(RuntimeCloneSuffix);
  // A sibling that already carries the clone name is adopted before a new copy is made, so setting
  // up the same label again does not pile up copies.
  if (!secondary_ && parent) {
    if (GameObject* existing = parent->FindChild(cloneName))
      secondary_ = existing->GetComponent<TextGraphic>();
  }
  if (!secondary_) {
    if (GameObject* copy = engine::Instantiate(&primary->gameObject(), parent)) {
      copy->SetName(cloneName);
      secondary_ = copy->GetComponent<TextGraphic>();
    }
  }
  secondaryRect_ = secondary_ ? secondary_->gameObject().GetComponent<RectTransform>() : nullptr;
}

// Blank messages are dropped here. The configured entries take over when they are preferred, and
// also when nothing usable was passed in; if they are blank too, the list stays empty and the
// fallback text is shown.
void MervaloLobbyAnnouncementMarquee::SetAnnouncements(const Announcements& announcements) {
  active_.clear();
  if (announcements) {
    for (const auto& a : *announcements) {
      if (!platform::Text::IsBlank(a.message))
        active_.push_back({*a.message, a.accentColor.value_or("")});
    }
  }
  if (preferConfiguredAnnouncements) active_.clear();
  if (preferConfiguredAnnouncements || active_.empty()) AppendConfigured();
  RefreshFromCurrentText();
}

// Unlike SetAnnouncements this does not look at preferConfiguredAnnouncements: the configured
// entries are used only when no given text is usable.
void MervaloLobbyAnnouncementMarquee::SetCustomAnnouncements(
    const std::optional<std::vector<std::string>>& messages) {
  active_.clear();
  if (messages) {
    for (const auto& m : *messages)
      if (!platform::Text::IsBlank(m)) active_.push_back({platform::Text::Trim(m), ""});
  }
  if (active_.empty()) AppendConfigured();
  RefreshFromCurrentText();
}

void MervaloLobbyAnnouncementMarquee::AppendConfigured() {
  for (const auto& entry : configuredAnnouncements) {
    if (!platform::Text::IsBlank(entry.message))
      active_.push_back({platform::Text::Trim(entry.message), entry.accentColor});
  }
}

void MervaloLobbyAnnouncementMarquee::RefreshFromCurrentText() {
  TextGraphic* primary = announcementText.get();
  if (!primary) return;
  if (platform::Text::IsBlank(fallbackMessage_)) fallbackMessage_ = primary->text;
  renderedMessage_ = BuildRenderedMessage();
  // Both labels need the same text and settings because the layout gives them one shared width.
  // Without wrapping and with overflow the text stays on one line however long it is. They are no
  // raycast targets, so they do not take pointer hits.
  for (TextGraphic* label : {primary, secondary_.get()}) {
    if (!label) continue;
    label->richText = true;
    label->wordWrap = false;
    label->overflow = true;
    label->alignment = engine::ui::TextAnchor::MiddleLeft;
    label->raycastTarget = false;
    label->text = renderedMessage_;
  }
  RefreshLayout();
}

// The separator is placed before every entry but the first, so three entries give two separators
// and a single one gives none.
std::string MervaloLobbyAnnouncementMarquee::BuildRenderedMessage() const {
  if (active_.empty()) return FormatAnnouncementText(fallbackMessage_, "");
  const std::string separator = "    " + WrapColor(separatorGlyph, amountColor, true) + "    ";
  std::string out;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    if (i > 0) out += separator;
    out += FormatAnnouncementText(active_[i].message, active_[i].accentColor);
  }
  return out;
}

// Splits the message into bracketed segments and the text between them. "[Ann] won [50]" gives
// "[Ann]" bold in the first colour, " won " in the body colour and "[50]" bold in amountColor; the
// brackets stay visible. An accent that is blank or cannot be parsed leaves the first segment in
// winnerNameColor.
std::string MervaloLobbyAnnouncementMarquee::FormatAnnouncementText(
    const std::optional<std::string>& message, const std::string& accentColorHtml) const {
  const std::string text = DecodeAnnouncementMessage(message);
  // Tested after decoding, so a message made up only of encoded spaces also gets the empty-state
  // text.
  if (platform::Text::IsBlank(text)) return WrapColor(emptyStateMessage, bodyTextColor, false);
  // Returned unescaped so that its tags take effect; bracketed segments in it are not coloured.
  // Character references are already decoded here, so a tag written with them counts as markup
  // too.
  if (RE2::PartialMatch(text, MarkupPattern())) return text;

  std::string out;
  std::size_t position = 0;
  std::size_t k = 0;
  re2::StringPiece segment;
  const re2::StringPiece whole(text);
  // The pattern needs at least one character between the brackets, so a match is never empty and
  // the position moves forward on each pass. "[]" is left as plain text.
  while (position < text.size() &&
         Segments().Match(whole, position, text.size(), RE2::UNANCHORED, &segment, 1)) {
    // The matched piece is a view into the text, so the pointer difference is its byte offset. The
    // text must not change while the loop runs.
    const auto start = static_cast<std::size_t>(segment.data() - text.data());
    if (start > position)
      out +=
          WrapColor(EscapeRichText(whole.substr(position, start - position)), bodyTextColor, false);
    out += WrapColor(EscapeRichText(segment), ResolveSegmentColor(k++, accentColorHtml), true);
    position = start + segment.size();
  }
  if (k == 0) return WrapColor(EscapeRichText(text), bodyTextColor, false);
  if (position < text.size())
    out += WrapColor(EscapeRichText(whole.substr(position)), bodyTextColor, false);
  return out;
}

// The index counts segments within one message and starts at 0 again for the next. The accent
// touches index 0 alone; from index 3 on, extraAccentColor is used.
Color MervaloLobbyAnnouncementMarquee::ResolveSegmentColor(std::size_t k,
                                                           const std::string& accent) const {
  switch (k) {
    case 0:
      if (!platform::Text::IsBlank(accent))
        if (auto parsed = engine::ui::ParseHtmlColor(accent)) return *parsed;
      return winnerNameColor;
    case 1:
      return amountColor;
    case 2:
      return gameColor;
    default:
      return extraAccentColor;
  }
}

void MervaloLobbyAnnouncementMarquee::RefreshLayout() {
  TextGraphic* primary = announcementText.get();
  RectTransform* first = primaryRect_.get();
  RectTransform* second = secondaryRect_.get();
  if (!viewport || !primary || !secondary_ || !first || !second) return;
  // The mesh is rebuilt first so that the preferred size belongs to the text just assigned.
  primary->ForceMeshUpdate();
  // The lower bound of 1 keeps the width above zero even for empty text; Update takes a zero width
  // to mean that no layout has been done.
  textWidth_ = std::ceil(std::max(primary->preferredWidth(), 1.0f));
  const float height = std::max({viewport->rect().height, primary->preferredHeight(), 1.0f});
  viewportWidth_ = std::max(viewport->rect().width, 1.0f);
  auto configure = [&](RectTransform* rect, float x) {
    rect->SetAnchors({0, 0.5f});
    rect->pivot = {0, 0.5f};
    rect->sizeDelta = {textWidth_, height};
    rect->anchoredPosition = {x, 0};
  };
  // With a 800 wide row, a 500 wide text and the default offset and gap, the first label starts at
  // 40 + 800 = 840 and the second at 840 + 500 + 120 = 1460.
  configure(first, spawnOffset + viewportWidth_);
  configure(second, spawnOffset + viewportWidth_ + textWidth_ + itemGap);
}

// At the default speed a frame of 1/60 second moves the labels by 3 units. Both are moved before
// either is tested, so a label sent back is placed against the other's position in this same
// frame.
void MervaloLobbyAnnouncementMarquee::Update() {
  RectTransform* first = primaryRect_.get();
  RectTransform* second = secondaryRect_.get();
  if (!first || !second || textWidth_ <= 0) return;
  const auto& engine = engine::Engine::Current();
  const double frame = useUnscaledTime ? engine.unscaledDeltaTime() : engine.deltaTime();
  const float dx = -scrollSpeed * static_cast<float>(frame);
  first->anchoredPosition.x += dx;
  second->anchoredPosition.x += dx;
  Reposition(first, second);
  Reposition(second, first);
}

// Acts once the label's right end has passed the left edge. With the 800 wide row, a 500 wide text
// at -503 has its partner at 117, and 117 + 500 + 120 = 737 is still in view, so 840 is used. A
// 1000 wide text at -1001 has its partner at 119 and goes to 1239, behind it.
void MervaloLobbyAnnouncementMarquee::Reposition(RectTransform* rect, const RectTransform* other) {
  if (rect->anchoredPosition.x + textWidth_ >= 0) return;
  rect->anchoredPosition = {
      std::max(spawnOffset + viewportWidth_, other->anchoredPosition.x + textWidth_ + itemGap), 0};
}

// The second label is an object of its own beside the first, so it has to be destroyed explicitly
// or it would stay in the row.
void MervaloLobbyAnnouncementMarquee::OnDestroy() {
  if (secondary_) engine::Destroy(&secondary_->gameObject());
}

namespace {
// Runs as the initializer of a constant, so no other code has to call it. The entry record is
// described separately because configuredAnnouncements is a list of it.
[[maybe_unused]] const bool kRegistered = [] {
  using M = MervaloLobbyAnnouncementMarquee;
  engine::RecordFields<M::AnnouncementEntry>::Get()
      .Field("message", &M::AnnouncementEntry::message)
      .Field("accentColor", &M::AnnouncementEntry::accentColor);
  engine::ComponentRegistry::Global()
      .Register<M>(std::string(M::kTypeName))
      .Field("viewport", &M::viewport)
      .Field("announcementText", &M::announcementText)
      .Field("scrollSpeed", &M::scrollSpeed)
      .Field("itemGap", &M::itemGap)
      .Field("spawnOffset", &M::spawnOffset)
      .Field("useUnscaledTime", &M::useUnscaledTime)
      .Field("bodyTextColor", &M::bodyTextColor)
      .Field("winnerNameColor", &M::winnerNameColor)
      .Field("amountColor", &M::amountColor)
      .Field("gameColor", &M::gameColor)
      .Field("extraAccentColor", &M::extraAccentColor)
      .Field("separatorGlyph", &M::separatorGlyph)
      .Field("preferConfiguredAnnouncements", &M::preferConfiguredAnnouncements)
      .Field("emptyStateMessage", &M::emptyStateMessage)
      .Field("configuredAnnouncements", &M::configuredAnnouncements);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::UI
