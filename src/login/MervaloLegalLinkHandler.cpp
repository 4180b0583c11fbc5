/*
 * Turns two phrases of a label into tappable links and opens the matching legal page on a tap.
 * Waking writes the markup once, and a click later asks the label which link id lies under the
 * pointer, so the ids written into the markup are what ties the two steps together. The backend
 * address is resolved at the tap and not at wake.
 */
#include "login/MervaloLegalLinkHandler.h"

#include "backend/ServerConfig.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/game_object.h"
#include "platform/browser.h"

namespace Mervalo::Client::Auth {

namespace {

constexpr std::string_view kNoBackendWarning =
    "[LegalLinkHandler] Could not resolve backend URL; cannot open legal page.";

// An empty phrase must be skipped: find would match it at position 0 and an empty link would be
// put before the sentence.
void ReplaceFirst(std::string& text, const std::string& phrase, const std::string& with) {
  if (phrase.empty()) return;
  if (auto at = text.find(phrase); at != std::string::npos) text.replace(at, phrase.size(), with);
}

}  // namespace

void MervaloLegalLinkHandler::Awake() {
  if (!targetText) targetText = GetComponent<engine::ui::RichText>();
  ApplyLinkMarkup();
}

std::string MervaloLegalLinkHandler::BuildLinkMarkup(const std::string& phrase,
                                                     std::string_view linkId) const {
  std::string text = phrase;
  if (underlineLinks) text = "<u>" + text + "</u>";
  // A blank colour leaves the phrase in the label's own colour. Leading '#' signs are dropped
  // before one is written back, so "FFD24A" and "#FFD24A" both give <color=#FFD24A>.
  if (!platform::Text::IsBlank(linkColorHex)) {
    std::string_view colour = linkColorHex;
    while (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
    text = "<color=#" + std::string(colour) + ">" + text + "</color>";
  }
  // The link tag goes outermost, so the colour and underline tags lie inside the tappable range.
  return "<link=\"" + std::string(linkId) + "\">" + text + "</link>";
}

void MervaloLegalLinkHandler::ApplyLinkMarkup() {
  auto* label = targetText.get();
  if (!label) return;
  label->raycastTarget = true;
  std::string text = overrideText.empty() ? label->text : overrideText;
  if (text.empty()) return;
  ReplaceFirst(text, termsPhrase, BuildLinkMarkup(termsPhrase, TermsLinkId));
  // This search runs over text that already holds the terms link, so the privacy phrase must not
  // also occur inside that markup.
  ReplaceFirst(text, privacyPhrase, BuildLinkMarkup(privacyPhrase, PrivacyLinkId));
  label->text = text;
}

void MervaloLegalLinkHandler::OnPointerClick(const engine::ui::PointerEventData& data) {
  auto* label = targetText.get();
  if (!label) return;
  const std::string link = label->FindLinkAt(data.position);
  std::string_view path;
  if (link == PrivacyLinkId) {
    path = privacyPath;
  } else if (link == TermsLinkId) {
    path = termsPath;
  } else {
    return;
  }
  if (path.empty()) return;
  std::string base;
  try {
    base = ServerConfig::ResolveBackendUrl();
  } catch (const platform::InvalidOperationError&) {
    base.clear();  // a refused address opens nothing either
  }
  if (platform::Text::IsBlank(base)) {
    platform::Log::Warning(kNoBackendWarning);
    return;
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Exactly one slash joins the parts: a base ending in "/" and the path "/legal/terms.html" do
  // not give a double slash.
  platform::Browser::Current().Open(base + "/" + std::string(path), "[LegalLinkHandler] ");
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  using H = MervaloLegalLinkHandler;
  engine::ComponentRegistry::Global()
      .Register<H>(std::string(H::kTypeName))
      .Field("targetText", &H::targetText)
      .Field("termsPhrase", &H::termsPhrase)
      .Field("privacyPhrase", &H::privacyPhrase)
      .Field("termsPath", &H::termsPath)
      .Field("privacyPath", &H::privacyPath)
      .Field("linkColorHex", &H::linkColorHex)
      .Field("underlineLinks", &H::underlineLinks)
      .Field("overrideText", &H::overrideText);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::Auth
