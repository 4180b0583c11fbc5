#pragma once
// The lobby's one-line announcement ticker. TryCreateOrConfigureFrom finds the widest row under
// the lobby object "Announcements" that holds a label, gives it a clipping mask and this component
// when missing, and hands the announcements over. The entries are formatted into rich text (the
// bracketed segments of a message bold and coloured by position: winner, amount, game, extra;
// other text escaped, in the body colour; a message carrying its own markup shown as it is),
// joined by a coloured separator, and shown by two copies of the label that scroll right to left
// one behind the other. Every change of entries restarts the scroll from beyond the right edge.
// Without entries the label's own scene text is shown, formatted the same way. Nothing is
// reported; operations missing the row or a label do nothing. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "backend/dto/LobbyDtos.h"
#include "engine/component.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::UI {

class MervaloLobbyAnnouncementMarquee final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Mervalo.Client.UI.MervaloLobbyAnnouncementMarquee";
  std::string_view TypeName() const override { return kTypeName; }

  static constexpr std::string_view AnnouncementRootName = "Announcements";
  static constexpr std::string_view RuntimeCloneSuffix = " (Marquee Clone)";
  static constexpr std::string_view SegmentPattern = "\\[[^\\]]+\\]";

  struct AnnouncementEntry {
    std::string message;
    std::string accentColor;
  };
  using Announcements = std::optional<std::vector<Mervalo::Client::Auth::LobbyAnnouncementDto>>;

  engine::Ref<engine::ui::RectTransform> viewport;
  engine::Ref<engine::ui::TextGraphic> announcementText;
  float scrollSpeed = 180;
  float itemGap = 120;
  float spawnOffset = 40;
  bool useUnscaledTime = true;
  engine::ui::Color bodyTextColor{1, 1, 1, 1};
  engine::ui::Color winnerNameColor{0.49019608f, 1, 0.17254902f, 1};
  engine::ui::Color amountColor{1, 0.8666667f, 0.2901961f, 1};
  engine::ui::Color gameColor{1, 0.57254905f, 0.11764706f, 1};
  engine::ui::Color extraAccentColor{1, 0.3647059f, 0.3647059f, 1};
  std::string separatorGlyph = "*";
  bool preferConfiguredAnnouncements = false;
  std::string emptyStateMessage = "Winner updates coming soon";
  std::vector<AnnouncementEntry> configuredAnnouncements;

  // True when a ticker row was found under `lobbyRoot` and configured.
  static bool TryCreateOrConfigureFrom(engine::GameObject* lobbyRoot,
                                       const Announcements& announcements);
  void ConfigureRuntime(engine::ui::RectTransform* targetViewport,
                        engine::ui::TextGraphic* primaryText, const Announcements& announcements);
  void SetAnnouncements(const Announcements& announcements);
  // For the game code: plain texts, each shown trimmed with no accent.
  void SetCustomAnnouncements(const std::optional<std::vector<std::string>>& messages);

  // One entry as rich text.
  std::string FormatAnnouncementText(const std::optional<std::string>& message,
                                     const std::string& accentColorHtml) const;

  const std::string& renderedMessage() const { return renderedMessage_; }
  engine::ui::TextGraphic* secondaryText() const { return secondary_.get(); }
  float textWidth() const { return textWidth_; }

 protected:
  void Awake() override;
  void OnEnable() override { RefreshLayout(); }
  void Update() override;
  void OnDestroy() override;

 private:
  void ResolveReferences();
  void EnsureMask();
  void EnsureSecondaryText();
  void AppendConfigured();
  void RefreshFromCurrentText();
  std::string BuildRenderedMessage() const;
  engine::ui::Color ResolveSegmentColor(std::size_t k, const std::string& accent) const;
  void RefreshLayout();
  void Reposition(engine::ui::RectTransform* rect, const engine::ui::RectTransform* other);

  std::vector<AnnouncementEntry> active_;
  engine::Ref<engine::ui::TextGraphic> secondary_;
  engine::Ref<engine::ui::RectTransform> primaryRect_;
  engine::Ref<engine::ui::RectTransform> secondaryRect_;
  std::string fallbackMessage_;
  std::string renderedMessage_;
  float textWidth_ = 0;
  float viewportWidth_ = 0;
};

}  // namespace Mervalo::Client::UI
