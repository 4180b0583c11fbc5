// Partial repaints against full redraws: random trees of images (stretched, 9-slice, filled,
// fitted), labels (wrapping, aligned, overflowing, boxes without width), masks and group alpha
// take random changes; after each change the surface the renderer repainted in part must equal,
// byte for byte, what a fresh renderer draws of the same tree. A failing case is shrunk (changes
// and objects dropped while it still fails) and printed.
//
// The cases are fixed (a seed list and a bounded count), so CI runs the same ones every time;
// MERVALO_REPAINT_CASES=N runs N more seeds when looking for trouble by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiTestScene;

// Generate turns a seed into a Case, which holds plain values and no engine objects, so it can be
// copied, cut down, printed and run again. RunCase builds it as a Scene in a new engine, applies
// the changes in order and has Difference compare the long-lived renderer with a new one after
// each. When a case fails, Shrink reruns smaller copies through RunCase and Describe prints the
// last one that still failed. All of this relies on a case giving the same result on each run.
constexpr int kWidth = 200, kHeight = 140;

// A small deterministic generator (the standard distributions differ between libraries).
class Random {
 public:
  // The odd multiplier spreads neighbouring seeds apart. The + 1 gives seed 0 the state 1, because
  // the shifts and xors in Next can never leave a state of 0.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Both ends are included, and lo must not be above hi: Int(0, 5) takes the next value modulo 6.
  // Each call uses up one Next.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }
  // A multiple of 1/4 (fractional edges, but printable exactly).
  float Quarter(int lo, int hi) { return static_cast<float>(Int(lo * 4, hi * 4)) / 4; }
  bool Chance(int percent) { return Int(0, 99) < percent; }

 private:
  std::uint64_t state_;
};

// Generate casts a number from 0 to 7 to this type and Describe indexes kKindNames with it, so the
// order, the names and that range must change together.
enum class Kind { Solid, Sprite, Sliced, Filled, Fitted, Label, Empty, Raw };
const char* const kKindNames[] = {"Solid",  "Sprite", "Sliced", "Filled",
                                  "Fitted", "Label",  "Empty",  "Raw"};

// Generate and Retext both pick by index within the array's size, so adding or moving an entry
// changes the text that existing seeds show.
const char* const kTexts[] = {
    "Hello world   ",
    "Teen Patti \u20B9500",
    "fjord \u00C4pfel gyp",
    "WWW  MMM     ",
    "<i>italic fly</i>",
    "<b>Bold</b> <u>under</u> line",
    "a b c d e f g",
    "\u00C9t\u00E9 jungle",
    "   lead",
    "Tf",
    "स्वागत है",
    "Player अमित wins ₹500",
    "مرحبا שלום",
};

// The id is fixed at generation and is not an index: once Shrink has dropped nodes, the ids have
// gaps. A parent stands before its children in the list, which lets Scene build the tree in one
// pass.
struct Node {
  int id = 0;
  int parent = -1;  // an earlier node's id, or -1 for the canvas
  Kind kind = Kind::Solid;
  float x = 0, y = 0, w = 10, h = 10;
  ui::Color color{1, 1, 1, 1};
  bool mask = false;
  float groupAlpha = 1;  // 1: no canvas group
  int texture = 0;
  // In texture pixels for the sprite kinds; Raw divides the same numbers down to a uv rectangle.
  platform::PixelRect rect;
  platform::SpriteBorder border;
  int text = 0;
  float fontSize = 16;
  int alignment = 0;
  bool wrap = true, overflow = false;
};

// Tied to kOpNames and to the 0 to 9 range in Generate, just as Kind is to its own names.
enum class Op { Move, Resize, Recolour, Retext, Toggle, Border, Pixels, Group, Mask, Align };
const char* const kOpNames[] = {"Move",   "Resize", "Recolour", "Retext", "Toggle",
                                "Border", "Pixels", "Group",    "Mask",   "Align"};

// Move and Resize read a and b, Toggle and Mask read no values, and the other operations derive
// what they need from n.
struct Change {
  int node = 0;
  Op op = Op::Move;
  float a = 0, b = 0;
  int n = 0;
};

struct Case {
  std::uint64_t seed = 0;
  float scale = 1;  // the canvas's scale factor
  std::vector<Node> nodes;
  std::vector<Change> changes;
};

// The order of the draws is part of each case: a draw added, removed or moved here changes what
// the later ones return, and so what the fixed seeds test.
Case Generate(std::uint64_t seed) {
  Random r(seed);
  Case c;
  c.seed = seed;
  // Three of the six entries are 1, so about half the cases run unscaled.
  const float scales[] = {1, 1, 1, 0.75f, 1.5f, 1.25f};
  c.scale = scales[r.Int(0, 5)];
  const int count = r.Int(2, 9);
  for (int i = 0; i < count; ++i) {
    Node n;
    n.id = i;
    // The first node has no earlier one to hang from, so it takes -1 without using a draw. The
    // others pick a smaller id, which rules out cycles.
    n.parent = i > 0 && r.Chance(40) ? r.Int(0, i - 1) : -1;
    n.kind = static_cast<Kind>(r.Int(0, 7));
    n.x = r.Quarter(-20, kWidth - 20);
    n.y = r.Quarter(-20, kHeight - 20);
    // About one node in seven gets a zero or negative width, to cover boxes that have no room for
    // their content.
    n.w = r.Chance(15) ? r.Quarter(-20, 0) : r.Quarter(1, 150);
    n.h = r.Quarter(1, 90);
    // Draws inside braces are evaluated from left to right, so the result does not depend on the
    // compiler. As arguments of an ordinary function call they could come in another order.
    n.color = {r.Int(0, 4) / 4.0f, r.Int(0, 4) / 4.0f, r.Int(0, 4) / 4.0f,
               r.Chance(70) ? 1.0f : r.Int(1, 3) / 4.0f};
    n.mask = r.Chance(15);
    n.groupAlpha = r.Chance(15) ? r.Int(1, 3) / 4.0f : 1.0f;
    n.texture = r.Int(0, 1);
    // Must match the sizes of the two textures Scene makes, in the same order.
    const int side = n.texture == 0 ? 16 : 64;
    // Offset and size are each at most half the side, so the rectangle stays inside the texture:
    // for side 16 the far edge is at most 8 + 8 = 16.
    n.rect = {static_cast<float>(r.Int(0, side / 2)), static_cast<float>(r.Int(0, side / 2)),
              static_cast<float>(r.Int(1, side / 2)), static_cast<float>(r.Int(1, side / 2))};
    n.border = {static_cast<float>(r.Int(0, 5)), static_cast<float>(r.Int(0, 5)),
                static_cast<float>(r.Int(0, 5)), static_cast<float>(r.Int(0, 5))};
    n.text = r.Int(0, static_cast<int>(std::size(kTexts)) - 1);
    n.fontSize = static_cast<float>(r.Int(8, 40));
    n.alignment = r.Int(0, 8);
    n.wrap = r.Chance(70);
    n.overflow = r.Chance(25);
    c.nodes.push_back(n);
  }
  const int changes = r.Int(1, 8);
  for (int i = 0; i < changes; ++i) {
    Change ch;
    ch.node = r.Int(0, count - 1);
    ch.op = static_cast<Op>(r.Int(0, 9));
    ch.a = r.Quarter(-30, 30);
    ch.b = r.Quarter(-30, 30);
    ch.n = r.Int(0, 99);
    c.changes.push_back(ch);
  }
  return c;
}

std::string Describe(const Case& c) {
  std::ostringstream out;
  out << "seed " << c.seed << " scale " << c.scale << "\n";
  for (const Node& n : c.nodes) {
    out << "  node " << n.id << " parent " << n.parent << " "
        << kKindNames[static_cast<int>(n.kind)] << " at (" << n.x << ", " << n.y << ") size ("
        << n.w << ", " << n.h << ") colour (" << n.color.r << ", " << n.color.g << ", " << n.color.b
        << ", " << n.color.a << ")";
    if (n.mask) out << " mask";
    if (n.groupAlpha != 1) out << " group " << n.groupAlpha;
    if (n.kind == Kind::Label) {
      out << " text \"" << kTexts[n.text] << "\" size " << n.fontSize << " align " << n.alignment
          << (n.wrap ? " wrap" : "") << (n.overflow ? " overflow" : "");
    } else if (n.kind == Kind::Raw) {
      // The same divisions as in Scene, so that the printed values are the ones the image was
      // given.
      out << " texture " << n.texture << " uv (" << n.rect.x / 64 << ", " << n.rect.y / 64 << ", "
          << n.rect.width / 32 << ", " << n.rect.height / 32 << ")";
    } else if (n.kind != Kind::Solid && n.kind != Kind::Empty) {
      out << " texture " << n.texture << " rect (" << n.rect.x << ", " << n.rect.y << ", "
          << n.rect.width << ", " << n.rect.height << ") border (" << n.border.left << ", "
          << n.border.bottom << ", " << n.border.right << ", " << n.border.top << ")";
    }
    out << "\n";
  }
  for (const Change& ch : c.changes) {
    out << "  change node " << ch.node << " " << kOpNames[static_cast<int>(ch.op)] << " " << ch.a
        << " " << ch.b << " " << ch.n << "\n";
  }
  return out.str();
}

// A texture with smooth and sharp detail, so scaling and slicing show.
std::shared_ptr<platform::Texture> MakeTexture(int side, int salt) {
  auto texture = std::make_shared<platform::Texture>(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Green jumps by 37 from one pixel to the next and wraps at 256, while red and blue rise
      // smoothly. The salt shifts green, so the two textures do not share a pattern.
      const int v = (x * 37 + y * 91 + salt * 53) % 256;
      texture->SetPixel(x, y,
                        {static_cast<std::uint8_t>(x * 255 / side), static_cast<std::uint8_t>(v),
                         static_cast<std::uint8_t>(y * 255 / side),
                         static_cast<std::uint8_t>((x + y) % 5 == 0 ? 96 : 255)});
    }
  }
  return texture;
}

// The scene of a case, built in the current engine.
struct Scene {
  // Shared between the nodes, so one Pixels change can alter several images at once.
  std::vector<std::shared_ptr<platform::Texture>> textures;
  std::vector<GameObject*> objects;  // by node id (null for dropped ids)
  // By node id, and null for the kinds that have no sprite: Solid, Label, Empty and Raw.
  std::vector<std::shared_ptr<platform::Sprite>> sprites;

  // Labels keep a pointer to metrics, so it has to outlive the scene.
  Scene(UiTestScene& ui, const Case& c, const ui::TextMetrics& metrics) {
    textures = {MakeTexture(16, 1), MakeTexture(64, 2)};
    if (c.scale != 1) ui.canvas()->AddComponent<ui::CanvasScaler>()->scaleFactor = c.scale;
    int maxId = 0;
    // Sized by the largest id and not by the node count: a shrunk case with nodes 0, 2 and 5 needs
    // six slots.
    for (const Node& n : c.nodes) maxId = std::max(maxId, n.id);
    objects.assign(maxId + 1, nullptr);
    sprites.assign(maxId + 1, nullptr);
    for (const Node& n : c.nodes) {
      GameObject* parent = n.parent >= 0 ? objects[n.parent] : ui.canvas();
      GameObject* o =
          ui.Add("Node" + std::to_string(n.id), parent, {0, 0}, {n.x, n.y}, {n.w, n.h}, {0, 0});
      objects[n.id] = o;
      if (n.mask) o->AddComponent<ui::RectMask2D>();
      if (n.groupAlpha != 1) o->AddComponent<ui::CanvasGroup>()->alpha = n.groupAlpha;
      // An Empty node draws nothing itself but still carries its mask, its group and its children.
      if (n.kind == Kind::Empty) continue;
      if (n.kind == Kind::Label) {
        auto* label = o->AddComponent<ui::RichText>();
        label->text = kTexts[n.text];
        label->fontSize = n.fontSize;
        label->alignment = static_cast<ui::TextAnchor>(n.alignment);
        label->wordWrap = n.wrap;
        label->overflow = n.overflow;
        label->metrics = &metrics;
        label->color = n.color;
        continue;
      }
      if (n.kind == Kind::Raw) {
        auto* raw = o->AddComponent<ui::RawImage>();
        raw->color = n.color;
        raw->texture = textures[n.texture];
        // A rect with x 32 and width 32 gives u 0.5 and width 1, so the uv rectangle can run past
        // the edge at 1.
        raw->uvRect = {n.rect.x / 64, n.rect.y / 64, n.rect.width / 32, n.rect.height / 32};
        continue;
      }
      auto* image = o->AddComponent<ui::Image>();
      image->color = n.color;
      if (n.kind == Kind::Solid) continue;
      // Each node has a sprite of its own, so a Border change touches one node even when the
      // texture is shared.
      auto sprite =
          std::make_shared<platform::Sprite>(textures[n.texture], n.rect, 0.5f, 0.5f, 100.0f);
      sprite->border = n.border;
      sprites[n.id] = sprite;
      image->sprite = sprite;
      if (n.kind == Kind::Sliced) image->type = ui::ImageType::Sliced;
      if (n.kind == Kind::Filled) {
        image->type = ui::ImageType::Filled;
        image->fillAmount = 0.6f;
      }
      if (n.kind == Kind::Fitted) image->preserveAspect = true;
    }
  }

  void Apply(const Change& ch) {
    // Not null, because Shrink removes a dropped node's changes together with the node.
    GameObject* o = objects[ch.node];
    auto* rect = o->GetComponent<ui::RectTransform>();
    switch (ch.op) {
      case Op::Move:
        rect->anchoredPosition = rect->anchoredPosition + ui::Vector2{ch.a, ch.b};
        break;
      case Op::Resize:
        rect->sizeDelta = rect->sizeDelta + ui::Vector2{ch.a, ch.b};
        break;
      case Op::Recolour:
        // For n = 7 this gives red 2/4, green 1/2, blue 0 and, n being odd, alpha 1. A node
        // without a graphic stays as it is.
        if (auto* g = o->GetComponent<ui::Graphic>())
          g->color = {ch.n % 5 / 4.0f, ch.n % 3 / 2.0f, ch.n % 7 / 6.0f, ch.n % 2 ? 1.0f : 0.5f};
        break;
      case Op::Retext:
        // Images have no text, so they take a new fill amount instead, from 0 at n = 0 to 1 at n =
        // 99.
        if (auto* label = o->GetComponent<ui::RichText>())
          label->text = kTexts[ch.n % std::size(kTexts)];
        else if (auto* image = o->GetComponent<ui::Image>())
          image->fillAmount = ch.n / 99.0f;
        break;
      case Op::Toggle:
        o->SetActive(!o->activeSelf());
        break;
      case Op::Border:
        // The sprite is edited in place while the image keeps the same pointer, so the repaint
        // cannot rely on a sprite being swapped.
        if (auto& sprite = sprites[ch.node])
          sprite->border = {static_cast<float>(ch.n % 6), static_cast<float>(ch.n % 4),
                            static_cast<float>(ch.n % 5), static_cast<float>(ch.n % 3)};
        break;
      case Op::Pixels: {
        // Here n picks the texture and the node is ignored. Eight pixels are written, 3 apart in x
        // and 1 in y, wrapping at the edges: n = 10 starts at (10, 6) in the 16-pixel texture.
        auto& texture = textures[ch.n % 2];
        for (int i = 0; i < 8; ++i)
          texture->SetPixel((ch.n + i * 3) % texture->Width(), (ch.n * 7 + i) % texture->Height(),
                            {255, static_cast<std::uint8_t>(i * 30), 0, 255});
        break;
      }
      case Op::Group: {
        auto* group = o->GetComponent<ui::CanvasGroup>();
        // A group can appear in the middle of a run on a node that had none, and its alpha can
        // reach 0 or 1.
        if (!group) group = o->AddComponent<ui::CanvasGroup>();
        group->alpha = ch.n % 5 / 4.0f;
        break;
      }
      case Op::Mask:
        if (auto* mask = o->GetComponent<ui::RectMask2D>())
          mask->SetEnabled(!mask->enabled());
        else
          o->AddComponent<ui::RectMask2D>();
        break;
      case Op::Align:
        if (auto* label = o->GetComponent<ui::RichText>()) {
          // The remainder covers the same nine anchors that Generate draws from; n = 12 gives
          // anchor 3 with wrapping on.
          label->alignment = static_cast<ui::TextAnchor>(ch.n % 9);
          label->wordWrap = ch.n % 2 == 0;
        } else if (auto* image = o->GetComponent<ui::Image>()) {
          image->preserveAspect = !image->preserveAspect;
        }
        break;
    }
  }
};

// Where the surfaces differ, or nothing when they are equal.
std::optional<std::string> Difference(const Renderer& partial, const Renderer& full) {
  if (partial.width() != full.width() || partial.height() != full.height()) return "sizes differ";
  int count = 0, maxDelta = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < full.height(); ++y) {
    const std::uint8_t* a = partial.data() + static_cast<std::ptrdiff_t>(y) * partial.stride();
    const std::uint8_t* b = full.data() + static_cast<std::ptrdiff_t>(y) * full.stride();
    // Rows are compared one at a time over width * 4 bytes, because the strides may differ and
    // bytes beyond the width are not part of the picture.
    if (std::memcmp(a, b, static_cast<std::size_t>(full.width()) * 4) == 0) continue;
    for (int x = 0; x < full.width() * 4; ++x) {
      if (a[x] == b[x]) continue;
      // Four bytes make a pixel, so byte 10 of a row lies in pixel 2. The count below is in bytes,
      // not pixels.
      if (firstX < 0) firstX = x / 4, firstY = y;
      maxDelta = std::max(maxDelta, std::abs(a[x] - b[x]));
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  std::ostringstream out;
  out << count << " bytes differ (up to " << maxDelta << " levels), first at pixel (" << firstX
      << ", " << firstY << ")";
  return out.str();
}

// Runs a case in a fresh engine: the failure after the first change that shows one.
std::optional<std::string> RunCase(const Case& c, const ui::TextMetrics& metrics) {
  TestEngine t;
  UiTestScene ui(t, kWidth, kHeight);
  Scene scene(ui, c, metrics);
  Renderer partial;
  // Gives the renderer a complete picture to repaint from. Without it the first change would be
  // tested against a first draw, not a partial repaint.
  partial.Render();
  for (std::size_t i = 0; i < c.changes.size(); ++i) {
    scene.Apply(c.changes[i]);
    partial.Render();
    // Made anew for each change, so it has no earlier frame to reuse.
    Renderer full;
    full.Render();
    if (auto diff = Difference(partial, full))
      return "after change " + std::to_string(i) + ": " + *diff;
  }
  return std::nullopt;
}

// Drops changes, then objects (their children move up to the parent), while the case fails.
Case Shrink(Case c, const ui::TextMetrics& metrics) {
  bool smaller = true;
  while (smaller) {
    smaller = false;
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      Case t = c;
      t.changes.erase(t.changes.begin() + static_cast<std::ptrdiff_t>(i));
      if (!t.changes.empty() && RunCase(t, metrics)) {
        c = t;
        smaller = true;
        // The next change has moved into this place, so the index must stay. At 0 it wraps round,
        // and the loop's ++i brings it back to 0.
        --i;
      }
    }
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      Case t = c;
      // A copy, because the erase below overwrites or destroys the element.
      const Node dropped = t.nodes[i];
      t.nodes.erase(t.nodes.begin() + static_cast<std::ptrdiff_t>(i));
      // The new parent is older still than the dropped node, so parents keep standing before their
      // children.
      for (Node& n : t.nodes)
        if (n.parent == dropped.id) n.parent = dropped.parent;
      std::erase_if(t.changes, [&](const Change& ch) { return ch.node == dropped.id; });
      if (!t.changes.empty() && RunCase(t, metrics)) {
        c = t;
        smaller = true;
        --i;
      }
    }
  }
  return c;
}

TEST(RepaintPropertyTest, PartialRepaintsEqualAFullRedrawAfterAnyChanges) {
  if (!FontLibrary::Shared().ok()) GTEST_SKIP() << "no font found through fontconfig";
  FontTextMetrics metrics;
  std::vector<std::uint64_t> seeds = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
  for (std::uint64_t s = 1000; s < 1000 + 150; ++s) seeds.push_back(s);
  // A value of 20 adds seeds 100000 to 100019, clear of the fixed ones. Text that is not a number
  // reads as 0 and adds none.
  if (const char* more = std::getenv("MERVALO_REPAINT_CASES"))
    for (std::uint64_t s = 0, n = std::strtoull(more, nullptr, 10); s < n; ++s)
      seeds.push_back(100000 + s);
  int failures = 0;
  for (std::uint64_t seed : seeds) {
    const Case c = Generate(seed);
    if (!RunCase(c, metrics)) continue;
    const Case small = Shrink(c, metrics);
    // Shrink returns a case that failed when it was last run, so this rerun has a message to read.
    ADD_FAILURE() << *RunCase(small, metrics) << "\nshrunk case:\n" << Describe(small);
    if (++failures == 3) break;  // a few shrunk cases say enough
  }
}

}  // namespace
}  // namespace engine::render
