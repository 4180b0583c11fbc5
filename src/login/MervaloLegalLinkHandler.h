#pragma once
// Sits on the rich-text label of the 18+ consent sentence. When it wakes it writes the sentence
// (overrideText, else the label's own text) with the first terms phrase and then the first
// privacy phrase turned into links ("terms", "privacy"), coloured and underlined as set. A
// completed tap on a link opens the backend's legal page in the system browser: the backend base
// URL without trailing '/' + "/" + the path without leading '/'. A blank or refused backend
// address logs "[LegalLinkHandler] Could not resolve backend URL; cannot open legal page." and
// opens nothing. The label is tested for links in screen space (overlay canvases).

#include <string>

#include "engine/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::Auth {

class MervaloLegalLinkHandler final : public engine::Component,
                                      public engine::ui::PointerClickHandler {
 public:
  static constexpr std::string_view kTypeName = "Mervalo.Client.Auth.MervaloLegalLinkHandler";
  std::string_view TypeName() const override { return kTypeName; }

  static constexpr std::string_view TermsLinkId = "terms";
  static constexpr std::string_view PrivacyLinkId = "privacy";

  engine::Ref<engine::ui::RichText> targetText;
  std::string termsPhrase = "*T&C";
  std::string privacyPhrase = "Privacy Policy";
  std::string termsPath = "/legal/terms.html";
  std::string privacyPath = "/legal/privacy.html";
  std::string linkColorHex = "FFD24A";
  bool underlineLinks = true;
  std::string overrideText =
      "By logging in You Accept That You are 18+ and Agree to Our *T&C and Privacy Policy";

  void OnPointerClick(const engine::ui::PointerEventData& data) override;

  // The markup of one linked phrase.
  std::string BuildLinkMarkup(const std::string& phrase, std::string_view linkId) const;

 protected:
  void Awake() override;

 private:
  void ApplyLinkMarkup();
};

}  // namespace Mervalo::Client::Auth
