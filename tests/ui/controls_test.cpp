/*
 * Checks the text field and the slider through real taps and key presses as well as through their
 * setters. The field tests share a fixture that builds a field with its text and placeholder
 * labels and collects every change notification, so a test can tell silent changes from announced
 * ones. Each test is one long sequence in which later steps rely on the text, caret and focus left
 * by earlier ones.
 */
#include <gtest/gtest.h>

#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::ui {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiDriver;
using engine::testing::UiTestScene;

class InputFieldTest : public ::testing::Test {
 protected:
  InputFieldTest() {
    GameObject* object = ui.Add("Field", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {300, 60});
    object->AddComponent<Image>();
    field = object->AddComponent<InputField>();
    GameObject* label = ui.AddStretched("Text", object);
    field->textComponent = label->AddComponent<RichText>();
    GameObject* hint = ui.AddStretched("Placeholder", object);
    field->placeholder = hint->AddComponent<RichText>();
    field->onValueChanged.AddListener([this](std::string text) { changes.push_back(text); });
  }

  // The engine is declared first because the scene and the driver are built on it.
  TestEngine t;
  UiTestScene ui{t};
  UiDriver driver{t};
  InputField* field;
  std::vector<std::string> changes;
};

TEST_F(InputFieldTest, TypingAtTheCaretWithSelectionAndKeys) {
  driver.Tap("Field");
  ASSERT_TRUE(field->isFocused());
  driver.Type("héllo");
  EXPECT_EQ(field->text(), "héllo");
  // The caret counts characters, not bytes: "héllo" is six bytes of UTF-8.
  EXPECT_EQ(field->caretPosition(), 5);
  EXPECT_EQ(field->textComponent->text, "héllo");
  EXPECT_FALSE(field->placeholder->enabled());
  // One notification for each typed character.
  EXPECT_EQ(changes.size(), 5u);

  // Between "h" and "é"; the typed X leaves the caret at 2.
  field->SetCaretPosition(1);
  driver.Type("X");
  EXPECT_EQ(field->text(), "hXéllo");
  field->SetSelectionAnchorPosition(2);
  field->SetSelectionFocusPosition(5);  // "éll" selected
  // Typing replaces the selection and leaves the caret behind the new letter, so the Backspace
  // below removes that "a".
  driver.Type("a");
  EXPECT_EQ(field->text(), "hXao");
  driver.PressKey(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "hXo");
  driver.PressKey(KeyCode::Home);
  driver.PressKey(KeyCode::Delete);
  EXPECT_EQ(field->text(), "Xo");
  driver.PressKey(KeyCode::Backspace);  // nothing before the caret
  EXPECT_EQ(field->text(), "Xo");
  driver.PressKey(KeyCode::End);
  EXPECT_EQ(field->caretPosition(), 2);

  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](std::string text) { ended.push_back(text); });
  driver.PressKey(KeyCode::Return);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended, std::vector<std::string>{"Xo"});
  driver.Type("zz");  // still selected but no longer focused
  EXPECT_EQ(field->text(), "Xo");
  driver.Tap("Field");  // a press focuses it again
  driver.Type("!");
  EXPECT_EQ(field->text(), "Xo!");
}

TEST_F(InputFieldTest, LimitValidationReadOnlyAndSilentSets) {
  field->characterLimit = 4;
  field->SetContentType(ContentType::IntegerNumber);
  driver.Tap("Field");
  // The "a" is no digit and the "-" is not at the start, so both are dropped; 1, 2, 3 and 4 fill
  // the limit and the 5 no longer fits.
  driver.Type("1a-2345");
  EXPECT_EQ(field->text(), "1234");
  // With the field empty again, a minus sign is the first character and is accepted.
  field->SetText("");
  driver.Type("-5");
  EXPECT_EQ(field->text(), "-5");

  field->SetContentType(ContentType::Standard);
  field->characterValidation = CharacterValidation::Alphanumeric;
  // Zero means no limit; the five characters kept below would not fit in the earlier limit of 4.
  field->characterLimit = 0;
  changes.clear();
  // Text set from code is filtered like typed text: the hyphen and the space go.
  field->SetTextWithoutNotify("ab-c d9");
  EXPECT_EQ(field->text(), "abcd9");
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(field->caretPosition(), 5);
  field->SetText("abcd9");  // unchanged: no event
  EXPECT_TRUE(changes.empty());
  field->SetText("");
  EXPECT_EQ(changes, std::vector<std::string>{""});
  EXPECT_TRUE(field->placeholder->enabled());

  field->readOnly = true;
  driver.Type("q");
  driver.PressKey(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "");
  field->readOnly = false;

  // Only the label shows asterisks; the field's own text stays readable to code.
  field->SetContentType(ContentType::Password);
  driver.Type("pw");
  EXPECT_EQ(field->text(), "pw");
  EXPECT_EQ(field->textComponent->text, "**");
}

TEST(SliderTest, ClampsNotifiesAndFollowsThePointer) {
  TestEngine t;
  UiTestScene ui(t, 1000, 1000);
  // Anchor and pivot are at the bottom left, so the slider covers x 100 to 300 and y 100 to 120 on
  // the screen.
  GameObject* object = ui.Add("Slider", ui.canvas(), {0, 0}, {100, 100}, {200, 20}, {0, 0});
  object->AddComponent<Image>();
  auto* slider = object->AddComponent<Slider>();
  GameObject* fill = ui.AddStretched("Fill", object);
  slider->fillRect = fill->GetComponent<RectTransform>();
  std::vector<float> values;
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  slider->SetValue(0.25f);
  // Clamped to the default maximum of 1, which is also the value the listener gets.
  slider->SetValue(7);
  slider->SetValueWithoutNotify(0.5f);
  EXPECT_EQ(values, (std::vector<float>{0.25f, 1}));
  // The silent set still moves the fill: half of 200 units is 100.
  EXPECT_EQ(fill->GetComponent<RectTransform>()->WorldRect(), (Rect{100, 100, 100, 20}));
  // The tap is 50 units into a width of 200, which gives 0.25.
  UiDriver(t).TapAt({150, 110});
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  slider->SetMaxValue(10);
  slider->wholeNumbers = true;
  // Rounds to the nearest whole number, and fits now that the maximum is 10.
  slider->SetValue(3.6f);
  EXPECT_EQ(slider->value(), 4);
}

}  // namespace
}  // namespace engine::ui
