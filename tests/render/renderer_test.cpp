// Pixel probes on rendered frames: what each graphic paints, where, and what clips or fades it.

#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiTestScene;
using platform::Color32;

constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kRed{255, 0, 0, 255};

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() : ui(t, 400, 300) {}

  // A solid image with its lower-left corner at (x, y) canvas units, anchored lower-left.
  ui::Image* Box(const std::string& name, GameObject* parent, float x, float y, float w, float h,
                 ui::Color colour) {
    GameObject* o = ui.Add(name, parent, {0, 0}, {x, y}, {w, h}, {0, 0});
    auto* image = o->AddComponent<ui::Image>();
    image->color = colour;
    return image;
  }
  // Row 0 of the screen is at the top; canvas y grows upwards.
  Color32 At(int x, int yUp) const { return renderer.PixelAt(x, renderer.height() - 1 - yUp); }

  TestEngine t;
  UiTestScene ui;
  Renderer renderer;
};

std::shared_ptr<platform::Texture> Checker(int w, int h, Color32 a, Color32 b) {
  auto texture = std::make_shared<platform::Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) texture->SetPixel(x, y, (x + y) % 2 ? b : a);
  return texture;
}

TEST_F(RendererTest, ColouredImageFillsExactlyItsRectangle) {
  Box("Red", ui.canvas(), 100, 50, 200, 60, {1, 0, 0, 1});
  ASSERT_TRUE(renderer.Render());
  EXPECT_EQ(renderer.width(), 400);
  EXPECT_EQ(renderer.height(), 300);
  for (int x : {100, 200, 299}) {
    EXPECT_EQ(At(x, 50), kRed) << x;
    EXPECT_EQ(At(x, 109), kRed) << x;
    EXPECT_EQ(At(x, 49), kBlack) << x;
    EXPECT_EQ(At(x, 110), kBlack) << x;
  }
  EXPECT_EQ(At(99, 80), kBlack);
  EXPECT_EQ(At(300, 80), kBlack);
  // Fractional edges are blended: half a pixel covered gives half the ink.
  Box("Half", ui.canvas(), 10.5f, 200, 20, 20, {1, 1, 1, 1});
  renderer.Render();
  EXPECT_NEAR(At(10, 210).r, 128, 2);
  EXPECT_EQ(At(11, 210).r, 255);
}

TEST_F(RendererTest, LaterSiblingsAndHigherCanvasesPaintOnTop) {
  Box("Under", ui.canvas(), 0, 0, 100, 100, {1, 0, 0, 1});
  Box("Over", ui.canvas(), 50, 50, 100, 100, {0, 0, 1, 1});
  GameObject* top = GameObject::Create("TopCanvas");
  top->AddComponent<ui::RectTransform>();
  top->AddComponent<ui::Canvas>()->sortingOrder = 5;
  Box("Top", top, 90, 90, 20, 20, {0, 1, 0, 1});
  // Created first but sorted above: the order in the scene does not decide.
  ui.canvas()->GetComponent<ui::Canvas>()->sortingOrder = 1;
  top->GetComponent<ui::Canvas>()->sortingOrder = 2;
  renderer.Render();
  EXPECT_EQ(At(25, 25), kRed);
  EXPECT_EQ(At(75, 75), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(At(100, 100), (Color32{0, 255, 0, 255}));
}

TEST_F(RendererTest, ANestedCanvasThatOverridesSortingPaintsInItsOwnPlace) {
  GameObject* cover = GameObject::Create("Cover");
  cover->AddComponent<ui::RectTransform>();
  cover->AddComponent<ui::Canvas>()->sortingOrder = 10;
  Box("CoverBox", cover, 0, 0, 100, 100, {0, 0, 1, 1});
  GameObject* panel = ui.Add("Panel", ui.canvas(), {0, 0}, {0, 0}, {400, 300}, {0, 0});
  auto* nested = panel->AddComponent<ui::Canvas>();
  nested->sortingOrder = 20;
  Box("Popup", panel, 40, 40, 20, 20, {1, 0, 0, 1});
  Box("Later", ui.canvas(), 45, 45, 5, 5, {0, 1, 0, 1});  // after the panel in the root canvas
  renderer.Render();
  EXPECT_EQ(At(50, 50), (Color32{0, 0, 255, 255}));  // sorted with its parent: under the cover
  nested->overrideSorting = true;
  renderer.Render();
  EXPECT_EQ(At(50, 50), kRed);
  // The root canvas's later sibling stays under the nested canvas that now sorts above it.
  EXPECT_EQ(At(47, 47), kRed);
  nested->sortingOrder = 5;
  renderer.Render();
  EXPECT_EQ(At(50, 50), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(At(150, 150), kBlack);
}

TEST_F(RendererTest, MaskedChildIsClipped) {
  GameObject* mask = ui.Add("Mask", ui.canvas(), {0, 0}, {100, 100}, {50, 50}, {0, 0});
  mask->AddComponent<ui::RectMask2D>();
  Box("Child", mask, -50, -50, 200, 200, {1, 0, 0, 1});
  renderer.Render();
  EXPECT_EQ(At(100, 100), kRed);
  EXPECT_EQ(At(149, 149), kRed);
  EXPECT_EQ(At(99, 120), kBlack);
  EXPECT_EQ(At(150, 120), kBlack);
  EXPECT_EQ(At(120, 150), kBlack);
  EXPECT_EQ(At(60, 60), kBlack);  // inside the child, outside the mask
  // Nested masks clip to their intersection; a disabled mask clips nothing.
  GameObject* inner = ui.Add("Inner", mask, {0, 0}, {25, 25}, {100, 100}, {0, 0});
  inner->AddComponent<ui::RectMask2D>();
  Box("Grandchild", inner, -100, -100, 400, 400, {0, 0, 1, 1});
  renderer.Render();
  EXPECT_EQ(At(140, 140), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(At(110, 110), kRed);
  EXPECT_EQ(At(160, 160), kBlack);
  mask->GetComponent<ui::RectMask2D>()->SetEnabled(false);
  renderer.Render();
  EXPECT_EQ(At(60, 60), kRed);
  EXPECT_EQ(At(200, 200), (Color32{0, 0, 255, 255}));
}

TEST_F(RendererTest, CanvasGroupAlphaScalesTheInk) {
  GameObject* panel = ui.Add("Panel", ui.canvas(), {0, 0}, {0, 0}, {200, 200}, {0, 0});
  auto* group = panel->AddComponent<ui::CanvasGroup>();
  group->alpha = 0.5f;
  Box("White", panel, 0, 0, 100, 100, {1, 1, 1, 1});
  Box("Faint", panel, 100, 0, 100, 100, {1, 1, 1, 0.5f});
  renderer.Render();
  EXPECT_NEAR(At(50, 50).r, 128, 1);
  EXPECT_NEAR(At(150, 50).r, 64, 1);
  // Nested groups multiply; one that ignores its parents starts afresh.
  GameObject* inner = ui.Add("Inner", panel, {0, 0}, {0, 100}, {100, 100}, {0, 0});
  auto* innerGroup = inner->AddComponent<ui::CanvasGroup>();
  innerGroup->alpha = 0.5f;
  Box("Quarter", inner, 0, 0, 100, 100, {1, 1, 1, 1});
  renderer.Render();
  EXPECT_NEAR(At(50, 150).r, 64, 1);
  innerGroup->ignoreParentGroups = true;
  renderer.Render();
  EXPECT_NEAR(At(50, 150).r, 128, 1);
  group->alpha = 0;
  renderer.Render();
  EXPECT_EQ(At(50, 50), kBlack);
}

TEST_F(RendererTest, ScalerReferenceResolutionScalesTheCanvas) {
  auto* scaler = ui.canvas()->AddComponent<ui::CanvasScaler>();
  scaler->uiScaleMode = ui::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {200, 150};  // the 400 x 300 screen is twice that
  Box("Box", ui.canvas(), 10, 10, 50, 25, {1, 0, 0, 1});
  renderer.Render();
  EXPECT_EQ(At(20, 20), kRed);
  EXPECT_EQ(At(119, 69), kRed);
  EXPECT_EQ(At(120, 40), kBlack);
  EXPECT_EQ(At(40, 70), kBlack);
  EXPECT_EQ(At(19, 40), kBlack);
}

TEST_F(RendererTest, SpritesTintFillSliceAndKeepAspect) {
  // A 4 x 2 texture: left half white, right half green.
  auto texture = std::make_shared<platform::Texture>(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      texture->SetPixel(x, y, x < 2 ? Color32{255, 255, 255, 255} : Color32{0, 255, 0, 255});
  auto sprite = platform::Sprite::Create(texture);
  // Simple, tinted red: the white half turns red, the green half black.
  auto* simple = Box("Simple", ui.canvas(), 0, 0, 80, 40, {1, 0, 0, 1});
  simple->sprite = sprite;
  // Filled to a quarter: only the left 20 units show.
  auto* filled = Box("Filled", ui.canvas(), 0, 50, 80, 40, {1, 1, 1, 1});
  filled->sprite = sprite;
  filled->type = ui::ImageType::Filled;
  filled->fillAmount = 0.25f;
  // preserveAspect: a 2:1 sprite in a 80 x 80 box is 80 x 40, centred.
  auto* fitted = Box("Fitted", ui.canvas(), 100, 0, 80, 80, {1, 1, 1, 1});
  fitted->sprite = sprite;
  fitted->preserveAspect = true;
  renderer.Render();
  EXPECT_EQ(At(10, 20), kRed);
  EXPECT_EQ(At(70, 20), kBlack);
  EXPECT_EQ(At(10, 70), (Color32{255, 255, 255, 255}));
  EXPECT_EQ(At(30, 70), kBlack);
  EXPECT_EQ(At(110, 40), (Color32{255, 255, 255, 255}));
  EXPECT_EQ(At(170, 40), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(At(140, 10), kBlack);
  EXPECT_EQ(At(140, 70), kBlack);

  // Sliced: a 3 x 3 texture whose 1-pixel border is blue and centre red; the border stays one
  // pixel (at 100 pixels per unit, one canvas unit) however large the image is.
  auto nine = std::make_shared<platform::Texture>(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      nine->SetPixel(x, y, x == 1 && y == 1 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 255});
  auto slicedSprite = platform::Sprite::Create(nine);
  slicedSprite->border = {1, 1, 1, 1};
  auto* sliced = Box("Sliced", ui.canvas(), 200, 100, 100, 60, {1, 1, 1, 1});
  sliced->sprite = slicedSprite;
  sliced->type = ui::ImageType::Sliced;
  renderer.Render();
  EXPECT_EQ(At(200, 130).b, 255);
  EXPECT_EQ(At(299, 130).b, 255);
  EXPECT_EQ(At(250, 100).b, 255);
  EXPECT_EQ(At(250, 130), kRed);
  EXPECT_EQ(At(203, 130), kRed);
  EXPECT_EQ(At(250, 157), kRed);
}

TEST_F(RendererTest, RawImageShowsTheUvRectOfItsTextureOrTarget) {
  // Bottom row red, top row white (textures store the bottom row first).
  auto texture = std::make_shared<platform::Texture>(1, 2);
  texture->SetPixel(0, 0, kRed);
  texture->SetPixel(0, 1, {255, 255, 255, 255});
  GameObject* o = ui.Add("Raw", ui.canvas(), {0, 0}, {0, 0}, {40, 40}, {0, 0});
  auto* raw = o->AddComponent<ui::RawImage>();
  raw->texture = texture;
  raw->uvRect = {0, 0, 1, 0.5f};  // the bottom half only
  renderer.Render();
  EXPECT_EQ(At(20, 5), kRed);
  EXPECT_EQ(At(20, 35), kRed);
  // A render target shows instead of the texture, and its new pixels show on the next frame.
  auto target = std::make_shared<platform::RenderTarget>(2, 2);
  raw->renderTarget = target;
  raw->uvRect = {0, 0, 1, 1};
  platform::Texture green(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) green.SetPixel(x, y, {0, 255, 0, 255});
  platform::RenderTarget::Blit(green, *target);
  ASSERT_TRUE(renderer.Render());
  EXPECT_EQ(At(20, 20), (Color32{0, 255, 0, 255}));
  platform::RenderTarget::Blit(*Checker(2, 2, kRed, kRed), *target);
  ASSERT_TRUE(renderer.Render());
  EXPECT_EQ(At(20, 20), kRed);
}

// A child added after the frame's layout pass is drawn where its layout group puts it, in the
// same frame.
TEST_F(RendererTest, LayoutIsCurrentBeforeDrawing) {
  GameObject* row = ui.Add("Row", ui.canvas(), {0, 0}, {0, 0}, {300, 50}, {0, 0});
  auto* group = row->AddComponent<ui::HorizontalLayoutGroup>();
  group->childControlWidth = false;
  group->childControlHeight = false;
  group->childForceExpandWidth = false;
  group->childForceExpandHeight = false;
  Box("A", row, 0, 0, 50, 50, {1, 0, 0, 1});
  t.Step();
  renderer.Render();
  Box("B", row, 250, 200, 50, 50, {0, 1, 0, 1});  // placed by the group, not here
  renderer.Render();
  EXPECT_EQ(At(75, 25), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(At(275, 225), kBlack);
}

TEST_F(RendererTest, RepaintsOnlyWhatChanged) {
  Box("Still", ui.canvas(), 0, 0, 50, 50, {1, 0, 0, 1});
  auto* moving = Box("Moving", ui.canvas(), 200, 200, 20, 20, {0, 1, 0, 1});
  EXPECT_TRUE(renderer.Render());
  EXPECT_FALSE(renderer.Render());
  EXPECT_TRUE(renderer.lastRepaint().empty());
  moving->color = {0, 0, 1, 1};
  EXPECT_TRUE(renderer.Render());
  const PixelBox region = renderer.lastRepaint();
  EXPECT_LE(region.x0, 200);
  EXPECT_GE(region.x1, 220);
  EXPECT_GT(region.x0, 50);  // the still box is not repainted
  EXPECT_EQ(At(210, 210), (Color32{0, 0, 255, 255}));
  // Removing an item repaints where it was; the screen size changing repaints everything.
  moving->gameObject().SetActive(false);
  EXPECT_TRUE(renderer.Render());
  EXPECT_EQ(At(210, 210), kBlack);
  EXPECT_EQ(At(10, 10), kRed);
  ui::Screen::SetSize(300, 200);
  EXPECT_TRUE(renderer.Render());
  EXPECT_EQ(renderer.width(), 300);
  EXPECT_EQ(renderer.lastRepaint(), (PixelBox{0, 0, 300, 200}));
}

// Decodes a PNG with Python's zlib (no image library of ours); answers "w h r g b a" for each
// pixel asked, one line each.
std::string PixelsByPython(const std::string& png, const std::vector<std::pair<int, int>>& at) {
  const std::string script = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': idat += body
    pos += 12 + n
bpp = {6: 4, 2: 3}[ctype]
raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
for r in range(h):
    f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        p = a + b - c
        pr = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)
        line[i] = (line[i] + [0, a, b, (a + b) // 2, pr][f]) & 255
    rows.append(line); prev = line
for i in range(2, len(sys.argv), 2):
    x, y = int(sys.argv[i]), int(sys.argv[i + 1])
    print(w, h, *(list(rows[y][x * bpp:(x + 1) * bpp]) + ([255] if bpp == 3 else [])))
)";
  const auto dir = std::filesystem::temp_directory_path();
  const std::string scriptPath =
      (dir / ("decode_png_" + std::to_string(::getpid()) + ".py")).string();
  std::ofstream(scriptPath) << script;
  std::string command = "python3 " + scriptPath + " " + png;
  for (const auto& [x, y] : at) command += " " + std::to_string(x) + " " + std::to_string(y);
  command += " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  std::filesystem::remove(scriptPath);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(RendererTest, PngFileReadsBackWithAnIndependentDecoder) {
  Box("Red", ui.canvas(), 100, 50, 200, 60, {1, 0, 0, 1});
  Box("Faded", ui.canvas(), 0, 0, 50, 50, {0, 0, 1, 0.5f});
  renderer.Render();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("renderer_test_" + std::to_string(::getpid()) + ".png"))
                               .string();
  ASSERT_TRUE(renderer.WritePng(path));
  // Row 299 - 60 from the top is canvas row 60; the faded blue is over opaque black.
  EXPECT_EQ(PixelsByPython(path, {{150, 239}, {150, 100}, {10, 290}}),
            "400 300 255 0 0 255\n400 300 0 0 0 255\n400 300 0 0 128 255");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace engine::render
