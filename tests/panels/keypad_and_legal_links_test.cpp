/*
 * Drives two login helpers through simulated taps: the on-screen keypads that type into input
 * fields, and the consent sentence whose phrases open legal pages. The keypad tests bind two
 * fields to two pads and follow text, caret, focus and pad visibility, because a tap on a key must
 * not count as leaving the field. The legal link tests swap preferences, environment and browser
 * for fakes, tap printed words by their position, and read what the browser was asked to open and
 * what was logged.
 */
#include <gtest/gtest.h>

#include "backend/MervaloRemoteRuntimeConfig.h"
#include "backend/ServerConfig.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/MervaloCustomKeyboardController.h"
#include "login/MervaloCustomKeyboardKey.h"
#include "login/MervaloLegalLinkHandler.h"
#include "platform/fake/recording_browser.h"
#include "support/ui_test_support.h"

namespace {

using engine::GameObject;
using engine::testing::TestEngine;
using engine::testing::UiDriver;
using engine::testing::UiTestScene;
using Mervalo::Client::Auth::MervaloCustomKeyboardController;
using Mervalo::Client::Auth::MervaloLegalLinkHandler;
using namespace engine::ui;

class KeypadTest : public ::testing::Test {
 protected:
  KeypadTest() {
    phone = AddField("Phone", {-300, 400});
    code = AddField("Code", {300, 400});
    // Keys are known by their object names alone; the spaces around 7 and the lower-case "enter"
    // check that names are trimmed and compared without regard to case.
    phonePad = AddPad("PhonePad", {"1", "2", " 7 ", "00", "Backspace", "Delete", "enter"}, -100);
    codePad = AddPad("CodePad", {"5", "Enter"}, -300);
    GameObject* elsewhere = ui.Add("Elsewhere", ui.canvas(), {0.5f, 0.5f}, {0, 100}, {100, 60});
    elsewhere->AddComponent<Image>();
    elsewhere->AddComponent<Button>();

    GameObject* host = ui.Add("Keyboards", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {1, 1});
    // The host stays inactive until the bindings are filled, so the controller starts up with the
    // complete list.
    host->SetActive(false);
    controller = host->AddComponent<MervaloCustomKeyboardController>();
    // The last binding has no pad and repeats the phone field; it must neither fail nor disturb
    // the first one.
    controller->bindings = {{phone, phonePad}, {code, codePad}, {phone, nullptr}};
    host->SetActive(true);
    t.Step();
  }

  InputField* AddField(const std::string& name, Vector2 at) {
    GameObject* object = ui.Add(name, ui.canvas(), {0.5f, 0.5f}, at, {300, 60});
    object->AddComponent<Image>();
    auto* field = object->AddComponent<InputField>();
    field->textComponent = ui.AddStretched(name + "Text", object)->AddComponent<RichText>();
    return field;
  }

  GameObject* AddPad(const std::string& name, const std::vector<std::string>& keys, float y) {
    GameObject* pad = ui.Add(name, ui.canvas(), {0.5f, 0.5f}, {0, y}, {1600, 100});
    // Keys are 100 wide and 200 apart, so taps cannot hit a neighbour. Seven keys reach from -700
    // to 500, within the pad's 1600.
    float x = -700;
    for (const auto& key : keys) {
      ui.Add(key, pad, {0.5f, 0.5f}, {x, 0}, {100, 80})->AddComponent<Image>();
      x += 200;
    }
    return pad;
  }

  // Finds the key by its exact object name, spaces included, and only on a pad that is showing, so
  // a hidden keypad makes the test fail here.
  void TapKey(const std::string& name) {
    for (GameObject* pad : {phonePad, codePad})
      for (GameObject* key : pad->children())
        if (key->name() == name && key->activeInHierarchy()) return driver.Tap(*key);
    FAIL() << "no visible key " << name;
  }

  TestEngine t;
  UiTestScene ui{t};
  UiDriver driver{t};
  InputField* phone;
  InputField* code;
  GameObject* phonePad;
  GameObject* codePad;
  MervaloCustomKeyboardController* controller;
};

TEST_F(KeypadTest, KeysTypeAtTheEndAndKeepTheKeypadShowing) {
  EXPECT_FALSE(phonePad->activeSelf());
  EXPECT_FALSE(codePad->activeSelf());
  EXPECT_TRUE(phone->shouldHideSoftKeyboard);
  driver.Tap("Phone");
  EXPECT_TRUE(phonePad->activeSelf());
  EXPECT_FALSE(codePad->activeSelf());

  TapKey("1");
  TapKey("2");
  // The caret is moved to the front to show that keys append at the end regardless: "12" becomes
  // "127", not "712".
  phone->SetCaretPosition(0);
  TapKey(" 7 ");  // the name is trimmed
  EXPECT_EQ(phone->text(), "127");
  EXPECT_EQ(phone->caretPosition(), 3);
  EXPECT_EQ(phone->selectionAnchorPosition(), 3);
  // The controller looks at a lost selection one frame later, so the pad must still be there after
  // that look.
  t.Step();
  t.Step();
  EXPECT_TRUE(phonePad->activeSelf());
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), &phone->gameObject());
  EXPECT_TRUE(phone->isFocused());
  EXPECT_EQ(controller->activeInput(), phone);
}

TEST_F(KeypadTest, EditingCommandsAndTheCharacterLimit) {
  struct Case {
    const char* name;
    int limit;
    std::string before;
    std::string key;
    std::string after;
  };
  // A limit of 0 means none. With a limit, a key that types two characters is cut to the room
  // left: nine characters plus "00" at a limit of 10 gains a single zero.
  const Case cases[] = {
      {"backspace on empty", 0, "", "Backspace", ""},
      {"backspace", 0, "123", "Backspace", "12"},
      {"delete is backspace", 0, "123", "Delete", "12"},
      {"no limit", 0, "1234567890", "00", "123456789000"},
      {"full", 10, "1234567890", "1", "1234567890"},
      {"one left, two typed: cut to fit", 10, "123456789", "00", "1234567890"},
      {"room for both", 10, "12345678", "00", "1234567800"},
  };
  // One tap serves all cases, since neither setting the text nor a key press may hide the pad.
  driver.Tap("Phone");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phone->characterLimit = c.limit;
    phone->SetText(c.before);
    TapKey(c.key);
    EXPECT_EQ(phone->text(), c.after);
    EXPECT_EQ(phone->caretPosition(), static_cast<int>(c.after.size()));
    EXPECT_TRUE(phonePad->activeSelf());
  }
}

TEST_F(KeypadTest, EnterInAnyCaseHidesTheKeypad) {
  driver.Tap("Phone");
  TapKey("1");
  TapKey("enter");
  EXPECT_FALSE(phonePad->activeSelf());
  EXPECT_FALSE(phone->isFocused());
  // Enter types nothing; it only closes the pad and ends the focus.
  EXPECT_EQ(phone->text(), "1");
  EXPECT_EQ(controller->activeInput(), nullptr);
}

TEST_F(KeypadTest, FocusMovingElsewhereHidesAndASecondInputSwitchesKeypads) {
  driver.Tap("Phone");
  // Goes straight from one field to the other, so the late look at the first field's deselection
  // must not close the second field's pad.
  driver.Tap("Code");
  EXPECT_FALSE(phonePad->activeSelf());
  EXPECT_TRUE(codePad->activeSelf());
  TapKey("5");
  EXPECT_EQ(code->text(), "5");
  EXPECT_EQ(phone->text(), "");

  // The deselection is looked at one frame later: the keypad is gone then.
  EventSystem::current()->SetSelectedGameObject(UiDriver::Find("Elsewhere"));
  EXPECT_TRUE(codePad->activeSelf());
  t.Step();
  t.Step();
  EXPECT_FALSE(codePad->activeSelf());
  EXPECT_EQ(controller->activeInput(), nullptr);

  // Disabling the controller hides everything too.
  driver.Tap("Phone");
  EXPECT_TRUE(phonePad->activeSelf());
  // The pad closes within the call, without waiting for a frame as a lost focus does.
  controller->SetEnabled(false);
  EXPECT_FALSE(phonePad->activeSelf());
}

// The backend address comes from the fake environment, and its trailing slash must not be doubled
// in the opened pages.
class LegalLinkTest : public ::testing::Test {
 protected:
  LegalLinkTest() : usePrefs_(prefs_), useEnvironment_(environment_), useBrowser_(browser_) {
    Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig::Clear();
    environment_.Set(ServerConfig::BackendUrlEnvironmentKey, "https://api.example.test/");
  }

  // A one-line label along the bottom of the screen; 7 pixels a glyph at font size 14.
  MervaloLegalLinkHandler* AddHandler(const std::string& text, bool configure = false) {
    GameObject* object = ui.Add("Consent", ui.canvas(), {0, 0}, {0, 0}, {1900, 14}, {0, 0});
    // With configure set the object stays inactive, so the caller can change settings before the
    // handler builds its markup, and must activate it afterwards. Clearing the override text makes
    // the handler use the label's own text; otherwise the default sentence replaces it.
    if (configure) object->SetActive(false);
    label = object->AddComponent<RichText>();
    label->text = text;
    label->wordWrap = false;
    auto* handler = object->AddComponent<MervaloLegalLinkHandler>();
    if (configure) handler->overrideText.clear();
    return handler;
  }

  void TapPrinted(const std::string& phrase) {
    // Searches the text as printed, without tags, since tags take no room on screen.
    const auto at = label->PrintedText().find(phrase);
    ASSERT_NE(at, std::string::npos);
    driver.TapAt({7.0f * static_cast<float>(at) + 3.5f, 7});
  }

  platform::FakePrefs prefs_;
  platform::FakeEnvironment environment_;
  platform::RecordingBrowser browser_;
  // Declared after the fakes and before the engine: the engine is destroyed first, then the
  // replacements are undone, and the fakes go last.
  platform::Prefs::Scoped usePrefs_;
  platform::Environment::Scoped useEnvironment_;
  platform::Browser::Scoped useBrowser_;
  TestEngine t;
  UiTestScene ui{t};
  UiDriver driver{t};
  RichText* label = nullptr;
};

TEST_F(LegalLinkTest, DefaultSentenceIsLinkedAndTapsOpenTheLegalPages) {
  AddHandler("ignored");
  EXPECT_EQ(label->text,
            "By logging in You Accept That You are 18+ and Agree to Our "
            "<link=\"terms\"><color=#FFD24A><u>*T&C</u></color></link> and "
            "<link=\"privacy\"><color=#FFD24A><u>Privacy Policy</u></color></link>");
  EXPECT_TRUE(label->raycastTarget);
  TapPrinted("T&C");
  TapPrinted("Policy");
  // A word outside both links; the list below holds two addresses, so this tap opened nothing.
  TapPrinted("Agree");
  EXPECT_EQ(browser_.opened,
            (std::vector<std::string>{"https://api.example.test/legal/terms.html",
                                      "https://api.example.test/legal/privacy.html"}));
}

TEST_F(LegalLinkTest, MarkupSettings) {
  struct Case {
    const char* name;
    std::string text;
    std::string colour;
    bool underline;
    std::string expected;
  };
  const std::string terms = "<link=\"terms\"><color=#FFD24A><u>*T&C</u></color></link>";
  // Any number of leading # signs is dropped from the colour, a blank colour leaves out the colour
  // tag but keeps the link, and only the first occurrence of a phrase is linked.
  const Case cases[] = {
      {"only the first occurrence", "*T&C or *T&C", "FFD24A", true, terms + " or *T&C"},
      {"leading #", "*T&C", "##FFD24A", true, terms},
      {"blank colour", "*T&C", "  ", true, "<link=\"terms\"><u>*T&C</u></link>"},
      {"no underline", "Privacy Policy", "00FF00", false,
       "<link=\"privacy\"><color=#00FF00>Privacy Policy</color></link>"},
      {"no phrase", "Nothing to link", "FFD24A", true, "Nothing to link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* handler = AddHandler(c.text, true);
    handler->linkColorHex = c.colour;
    handler->underlineLinks = c.underline;
    // The markup is built on activation, so the settings above must be in place first.
    handler->gameObject().SetActive(true);
    EXPECT_EQ(label->text, c.expected);
  }
}

TEST_F(LegalLinkTest, BackendAddressesOfOtherSchemesReachNoBrowser) {
  AddHandler("");
  for (const char* backend : {"javascript:alert(document.cookie)//", "file:///etc",
                              "data:text/html,<script>x</script>", "mervalo://legal"}) {
    // A new sink for each address, so each must log exactly one warning of its own.
    platform::CapturingLogSink log;
    // The handler already exists, so this also shows that the address is looked up at the tap and
    // not kept from the start.
    environment_.Set(ServerConfig::BackendUrlEnvironmentKey, backend);
    TapPrinted("T&C");
    EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
              (std::vector<std::string>{"[LegalLinkHandler] Not opened: only https addresses (or "
                                        "http on this machine) are opened."}))
        << backend;
  }
  EXPECT_TRUE(browser_.opened.empty());
}

TEST_F(LegalLinkTest, RefusedOrEmptyAddressesOpenNothing) {
  platform::CapturingLogSink log;
  auto* handler = AddHandler("");
  // An empty path is treated as no link to open: the tap does nothing and logs nothing.
  handler->privacyPath.clear();
  TapPrinted("Policy");  // empty path
  EXPECT_TRUE(log.Lines().empty());

  // Plain http to another host already fails when the backend address is resolved, so the warning
  // differs from the one given for an address refused at opening.
  environment_.Set(ServerConfig::BackendUrlEnvironmentKey, "http://api.example.test");
  TapPrinted("T&C");
  EXPECT_TRUE(browser_.opened.empty());
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
            (std::vector<std::string>{
                "[LegalLinkHandler] Could not resolve backend URL; cannot open legal page."}));
}

}  // namespace
