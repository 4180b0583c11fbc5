#include "base/html_entities.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/json.h"

namespace {

using platform::Html::DecodeCharacterReferences;

// Every named reference, numeric references across the planes and mixed texts, with the output
// Python's html.unescape gives for them (written by scripts/generate_html_entities.py).
TEST(HtmlEntities, AgreesWithPythonsUnescapeOnSharedCases) {
  std::ifstream file(MERVALO_SOURCE_DIR "/tests/panels/data/character_references.jsonl");
  ASSERT_TRUE(file);
  std::size_t cases = 0;
  for (std::string line; std::getline(file, line); ++cases) {
    const nlohmann::json pair = platform::Json::Parse(line);
    const std::string& in = pair[0].get_ref<const std::string&>();
    EXPECT_EQ(DecodeCharacterReferences(in), pair[1].get<std::string>()) << in;
  }
  EXPECT_GT(cases, 1000u);
}

TEST(HtmlEntities, BrowserRulesWherePythonDiffers) {
  const std::pair<std::string, std::string> cases[] = {
      // Control characters other than tab and line feed, and C1 codes windows-1252 leaves
      // undefined, give U+FFFD (Python drops some and keeps others).
      {"&#1;&#x0D;&#12;&#127;&#x81;&#x9D;", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"&#9;&#10;&#150;&#x80;", "\t\n\u2013\u20AC"},
      // Only references closed by ';' count; names are case-sensitive and HTML 4 only.
      {"&amp &lt &eacute", "&amp &lt &eacute"},
      {"&notin; &notit; &AMP; &Amp;", "\u2209 &notit; &AMP; &Amp;"},
      {"&bigstar; &NewLine;", "&bigstar; &NewLine;"},
      {"&#65x; &#x4G; &a#b;", "&#65x; &#x4G; &a#b;"},
      // 32 characters between '&' and ';' at most.
      {"&#" + std::string(29, '0') + "65;", "A"},
      {"&#" + std::string(30, '0') + "65;", "&#" + std::string(30, '0') + "65;"},
      {"&#xFDD0;&#xFFFF;", "\uFDD0\uFFFF"},
      {"&&&amp;;;", "&&&;;"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeCharacterReferences(in), out) << in;
}

// Every '&' once looked ahead to the end of the text for its ';'; now the look-ahead is bounded.
TEST(HtmlEntities, LongHostileTextsDecodeWhole) {
  const std::string ampersands(1 << 20, '&');
  EXPECT_EQ(DecodeCharacterReferences(ampersands), ampersands);
  std::string unclosed;
  for (int i = 0; i < 200000; ++i) unclosed += "&#x";
  EXPECT_EQ(DecodeCharacterReferences(unclosed + "41;&amp;"), unclosed.substr(3) + "A&");
}

}  // namespace
