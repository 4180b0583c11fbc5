/*
 * Checks how the lobby's announcement row picks its entries, turns them into coloured markup and
 * scrolls them as two copies of one label. The fixture builds a small lobby with several rows;
 * Attach runs the static entry point on it and returns the component placed on the expected row.
 * From there the tests feed server, configured or custom entries and read back the rendered
 * markup, the objects created and the label positions. The expected widths rest on the test
 * engine's text measuring 7 pixels a glyph.
 */
#include <gtest/gtest.h>

#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "login/MervaloLobbyAnnouncementMarquee.h"
#include "support/ui_test_support.h"

namespace {

using engine::GameObject;
using engine::testing::TestEngine;
using engine::testing::UiTestScene;
using Mervalo::Client::Auth::LobbyAnnouncementDto;
using Mervalo::Client::UI::MervaloLobbyAnnouncementMarquee;
using namespace engine::ui;

using Announcements = MervaloLobbyAnnouncementMarquee::Announcements;

// An empty accent leaves the field unset, so the entry gets the default colours.
Announcements Server(std::vector<std::pair<std::string, std::string>> entries) {
  std::vector<LobbyAnnouncementDto> out;
  for (auto& [message, accent] : entries) {
    LobbyAnnouncementDto dto;
    dto.message = message;
    if (!accent.empty()) dto.accentColor = accent;
    out.push_back(dto);
  }
  return out;
}

std::string Body(const std::string& s) { return "<color=#FFFFFF>" + s + "</color>"; }
std::string Bold(const std::string& hex, const std::string& s) {
  return "<color=#" + hex + "><b>" + s + "</b></color>";
}

// The rows are the choice the marquee faces: 80 wide with a label, 100 wide with a label, and 1000
// wide without one. The 100 wide row must win, as the widest of those that have a label.
class MarqueeTest : public ::testing::Test {
 protected:
  MarqueeTest() {
    lobby = ui.AddStretched("Lobby", ui.canvas());
    GameObject* panel = ui.AddStretched("Panel", lobby);
    announcements = ui.Add("Announcements", panel, {0.5f, 0.5f}, {0, 0}, {1200, 100});
    AddRow("Narrow", 80, "Narrow text");
    row = AddRow("Row", 100, "Scene text");
    ui.Add("WideWithoutLabel", announcements, {0.5f, 0.5f}, {0, 0}, {1000, 40});
  }

  GameObject* AddRow(const std::string& name, float width, const std::string& text) {
    GameObject* r = ui.Add(name, announcements, {0.5f, 0.5f}, {0, 0}, {width, 40});
    GameObject* holder = ui.Add(name + "Holder", r, {0.5f, 0.5f}, {0, 0}, {width, 40});
    holder->SetActive(false);  // labels of inactive objects count too
    holder->SetActive(true);
    auto* label =
        ui.Add("Label", holder, {0.5f, 0.5f}, {0, 0}, {width, 40})->AddComponent<RichText>();
    label->text = text;
    return r;
  }

  // The result is null when the marquee attached to some other row, so a wrong choice shows up in
  // the caller.
  MervaloLobbyAnnouncementMarquee* Attach(const Announcements& a) {
    EXPECT_TRUE(MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(lobby, a));
    return row->GetComponent<MervaloLobbyAnnouncementMarquee>();
  }
  RectTransform* Rect(const char* path) const {
    return row->FindChild(path)->GetComponent<RectTransform>();
  }

  // The engine is declared before the scene because the scene is built on it; the pointers below
  // are filled in the constructor's body.
  TestEngine t;
  UiTestScene ui{t};
  GameObject* lobby;
  GameObject* announcements;
  GameObject* row;
};

TEST_F(MarqueeTest, FormatsSegmentsEscapesAndKeepsOwnMarkup) {
  auto* marquee = Attach(std::nullopt);
  struct Case {
    const char* message;
    const char* accent;
    std::string expected;
  };
  // Bracketed parts take four colours in turn, and an accent replaces only the first: "[a][b]"
  // with #00FF00 gives 00FF00, then FFDD4A. A colour name such as "red" counts as an accent, while
  // an unreadable one falls back to the default. Empty brackets stay plain text. A message with
  // markup of its own, like "<B>", passes through unchanged and its brackets get no colour, but an
  // unknown tag like "<bold>" is escaped. Non-breaking spaces become ordinary ones and are trimmed
  // at the ends; a message left blank gives the stock sentence.
  const Case cases[] = {
      {"[Player] won [500] in [Cards]", "",
       Bold("7DFF2C", "[Player]") + Body(" won ") + Bold("FFDD4A", "[500]") + Body(" in ") +
           Bold("FF921E", "[Cards]")},
      {"[a][b][c][d] end", "#00FF00",
       Bold("00FF00", "[a]") + Bold("FFDD4A", "[b]") + Bold("FF921E", "[c]") +
           Bold("FF5D5D", "[d]") + Body(" end")},
      {"[a] [b]", "not a colour", Bold("7DFF2C", "[a]") + Body(" ") + Bold("FFDD4A", "[b]")},
      {"[a]", "red", Bold("FF0000", "[a]")},
      {"a < b [] & c", "", Body("a &lt; b [] &amp; c")},
      {"&lt;[x]&gt;", "", Body("&lt;") + Bold("7DFF2C", "[x]") + Body("&gt;")},
      {"<B>Big</B> win [x]", "", "<B>Big</B> win [x]"},
      {"&nbsp; Tom&nbsp;&amp;&nbsp;Jerry\t", "", Body("Tom &amp; Jerry")},
      {"&nbsp;", "", Body("Winner updates coming soon")},
      {"<bold>", "", Body("&lt;bold&gt;")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(marquee->FormatAnnouncementText(std::string(c.message), c.accent), c.expected);
  }
  EXPECT_EQ(marquee->FormatAnnouncementText(std::nullopt, ""), Body("Winner updates coming soon"));
}

TEST_F(MarqueeTest, AttachesToTheWidestLabelledRowAndReusesItsCopy) {
  // The blank middle entry is dropped together with its separator, so one star stands between two
  // entries. Bob's accent does not show because his text has no brackets.
  auto* marquee = Attach(Server({{"[Ann] won", ""}, {"  ", ""}, {"Bob", "#123456"}}));
  ASSERT_NE(marquee, nullptr);
  EXPECT_NE(row->GetComponent<RectMask2D>(), nullptr);
  const std::string expected =
      Bold("7DFF2C", "[Ann]") + Body(" won") + "    " + Bold("FFDD4A", "*") + "    " + Body("Bob");
  EXPECT_EQ(marquee->renderedMessage(), expected);
  GameObject* holder = row->FindChild("RowHolder");
  // The copy sits beside the label under the same holder, not inside it.
  ASSERT_EQ(holder->childCount(), 2);
  EXPECT_EQ(holder->GetChild(1)->name(), "Label (Marquee Clone)");
  auto* label = holder->GetChild(0)->GetComponent<RichText>();
  EXPECT_EQ(label->text, expected);
  EXPECT_EQ(marquee->secondaryText()->text, expected);
  // One unwrapped line may run past its box while it scrolls, the mask on the row clips it, and
  // neither label takes taps meant for what lies below.
  EXPECT_FALSE(label->wordWrap);
  EXPECT_TRUE(label->overflow);
  EXPECT_FALSE(label->raycastTarget);
  EXPECT_EQ(label->alignment, TextAnchor::MiddleLeft);

  // A refresh reuses the component and its copy; an empty refresh shows the scene text.
  EXPECT_EQ(Attach(Server({})), marquee);
  EXPECT_EQ(holder->childCount(), 2);
  EXPECT_EQ(marquee->renderedMessage(), Body("Scene text"));
  EXPECT_EQ(row->GetComponents<MervaloLobbyAnnouncementMarquee>().size(), 1u);

  // The copy goes with the component.
  engine::Destroy(marquee);
  t.Step();
  EXPECT_EQ(holder->childCount(), 1);
}

// A row that is its own label: copying the label would copy the marquee with it, which would
// copy itself again without end. The one label shows the entries.
TEST_F(MarqueeTest, ARowThatIsItsOwnLabelGetsNoCopy) {
  GameObject* other = ui.AddStretched("Other", ui.canvas());
  GameObject* own = ui.Add("Announcements", other, {0.5f, 0.5f}, {0, 0}, {1200, 40});
  GameObject* ownRow = ui.Add("Row", own, {0.5f, 0.5f}, {0, 0}, {1200, 40});
  ownRow->AddComponent<RichText>()->text = "Scene text";
  ASSERT_TRUE(
      MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(other, Server({{"Hi", ""}})));
  auto* marquee = ownRow->GetComponent<MervaloLobbyAnnouncementMarquee>();
  ASSERT_NE(marquee, nullptr);
  EXPECT_EQ(marquee->secondaryText(), nullptr);
  EXPECT_EQ(own->childCount(), 1);
  EXPECT_EQ(ownRow->childCount(), 0);
  // Frames run without a second label, so the scrolling has to cope with its absence.
  t.StepFrames(10);
}

TEST_F(MarqueeTest, MissingPiecesChangeNothing) {
  EXPECT_FALSE(MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(nullptr, std::nullopt));
  GameObject* other = ui.AddStretched("Other", ui.canvas());
  EXPECT_FALSE(MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(other, std::nullopt));
  ui.Add("Announcements", other, {0.5f, 0.5f}, {0, 0}, {100, 40});
  ui.Add("Empty", other->GetChild(0), {0.5f, 0.5f}, {0, 0}, {100, 40});
  EXPECT_FALSE(MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(other, std::nullopt));
  // A failed attempt must not leave a mask behind on the row it looked at.
  EXPECT_EQ(other->GetChild(0)->GetChild(0)->GetComponent<RectMask2D>(), nullptr);
}

TEST_F(MarqueeTest, EntrySelection) {
  struct Case {
    const char* name;
    bool prefer;
    std::vector<std::string> configured;
    Announcements server;
    std::string expected;
  };
  // Messages are trimmed and blank ones skipped. Preferring configured entries is strict: with
  // none configured the server's are still passed over and the scene text shows.
  const Case cases[] = {
      {"server first", false, {" Cfg "}, Server({{"Srv", ""}}), Body("Srv")},
      {"configured when the server sends none", false, {" Cfg ", " "}, Server({}), Body("Cfg")},
      {"preferred configured", true, {"Cfg"}, Server({{"Srv", ""}}), Body("Cfg")},
      {"preferred but none configured: scene text",
       true,
       {},
       Server({{"Srv", ""}}),
       Body("Scene text")},
      {"nothing at all: scene text", false, {}, std::nullopt, Body("Scene text")},
  };
  auto* marquee = Attach(std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marquee->preferConfiguredAnnouncements = c.prefer;
    // All cases share one marquee, so both settings are set afresh each time; leftovers would
    // change the next result.
    marquee->configuredAnnouncements.clear();
    for (const auto& m : c.configured) marquee->configuredAnnouncements.push_back({m, ""});
    marquee->SetAnnouncements(c.server);
    EXPECT_EQ(marquee->renderedMessage(), c.expected);
  }
  // No entries are configured at this point, so the preference alone would give the scene text;
  // custom entries override it.
  marquee->preferConfiguredAnnouncements = true;
  marquee->SetCustomAnnouncements(std::vector<std::string>{"  Custom  ", ""});
  EXPECT_EQ(marquee->renderedMessage(), Body("Custom"));
}

TEST_F(MarqueeTest, CopiesScrollAndReenterBehindEachOther) {
  struct Case {
    const char* text;
    float spawnOffset;
    float scale;  // game time scale; the motion uses real time
  };
  // The zero time scale shows that a paused game keeps scrolling. The 900 offset makes the start
  // position, not the other copy, decide where a label comes back in.
  const Case cases[] = {{"HelloWorldHello", 40, 1}, {"Hi", 40, 0}, {"Hi", 900, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    t.engine().SetTimeScale(c.scale);
    auto* marquee = Attach(std::nullopt);
    // Set before the entries, because giving new entries is what places both copies at their
    // start.
    marquee->spawnOffset = c.spawnOffset;
    marquee->SetCustomAnnouncements(std::vector<std::string>{c.text});
    const float w = marquee->textWidth();
    EXPECT_EQ(w, 7.0f * static_cast<float>(std::string(c.text).size()));
    RectTransform* a = Rect("RowHolder/Label");
    RectTransform* b = Rect("RowHolder/Label (Marquee Clone)");
    EXPECT_EQ(a->anchoredPosition, (Vector2{c.spawnOffset + 100, 0}));
    // The second copy starts one text width plus a gap of 120 behind the first: "Hi" is 14 wide,
    // so with an offset of 40 they start at 140 and 274.
    EXPECT_EQ(b->anchoredPosition, (Vector2{c.spawnOffset + 100 + w + 120, 0}));
    EXPECT_EQ(a->sizeDelta, (Vector2{w, 40}));
    EXPECT_EQ(a->pivot, (Vector2{0, 0.5f}));
    int jumps = 0;
    for (int frame = 0; frame < 200; ++frame) {
      const float ax = a->anchoredPosition.x, bx = b->anchoredPosition.x;
      t.Step(0.1);
      // The speed is 180 a second, so 18 for each step of 0.1.
      const float moved = ax - 18;
      // A copy jumps once its right edge is past 0, to behind the other copy's new position but
      // never left of the start. "Hi" from 140 is at -22 after nine steps and its edge at -8; the
      // other copy is then at 112, so it comes back at 112 + 14 + 120 = 246. With offset 900 the
      // other copy gives only 242, so the start at 1000 wins.
      if (moved + w < 0) {
        ++jumps;
        EXPECT_FLOAT_EQ(a->anchoredPosition.x, std::max(c.spawnOffset + 100, bx - 18 + w + 120));
      } else {
        EXPECT_FLOAT_EQ(a->anchoredPosition.x, moved);
      }
    }
    // Without a jump the loop would have checked plain movement only.
    EXPECT_GT(jumps, 0);
    // New entries restart the scroll.
    marquee->SetCustomAnnouncements(std::vector<std::string>{c.text});
    EXPECT_EQ(a->anchoredPosition, (Vector2{c.spawnOffset + 100, 0}));
  }
}

}  // namespace
