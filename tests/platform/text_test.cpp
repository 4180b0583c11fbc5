/*
 * Pins down the text helpers on UTF-8 strings: white space, letter case, cutting by character,
 * repair of bad bytes, percent escapes and URL splitting. Inputs are mostly spelled as hex bytes,
 * so ill-formed sequences can be written exactly, and expected results show which bytes survive.
 * The tests share no data, but the casing test changes the locale of the whole process and has to
 * put it back.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <clocale>

#include "support/guarded_text.h"

namespace platform::Text {
namespace {

TEST(Text, BlankAndTrimUseTheUnicodeWhiteSpaceSet) {
  // Beyond the ASCII controls and space this holds U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028,
  // U+2029, U+202F, U+205F and U+3000. U+2000 and U+200A are the two ends of one run of spaces, so
  // a range check that is off by one fails here.
  const std::string allWhite =
      "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
      "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
  EXPECT_TRUE(IsBlank(allWhite));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(std::optional<std::string>()));
  EXPECT_TRUE(IsBlank(static_cast<const char*>(nullptr)));
  EXPECT_EQ(Trim(allWhite + "a b" + allWhite), "a b");
  EXPECT_EQ(TrimStart("\xE3\x80\x80x "), "x ");
  EXPECT_EQ(TrimEnd(" x\xC2\xA0"), " x");
  EXPECT_EQ(Trim(std::optional<std::string>()), "");
  // Zero-width space (U+200B) and the byte-order mark are not white space.
  EXPECT_FALSE(IsBlank("\xE2\x80\x8B"));
  EXPECT_FALSE(IsBlank("\xEF\xBB\xBF"));
  // Invalid bytes are never white space and are kept.
  EXPECT_EQ(Trim(" \xA0 "), "\xA0");
}

TEST(Text, CasingIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the returned pointer
  // refers to.
  const std::string saved = previous ? previous : "C";
  // Turkish rules pair i with İ and ı with I, so a conversion that followed the locale could turn
  // "tie" into "TİE".
  std::setlocale(LC_ALL, "tr_TR.UTF-8");  // may be missing; the result must not depend on it
  EXPECT_EQ(ToUpperInvariant("tie"), "TIE");
  EXPECT_EQ(ToLowerInvariant("TIE"), "tie");
  EXPECT_TRUE(EqualsIgnoreCase("title", "TITLE"));
  // The checks above are EXPECT, which do not leave the test on failure, so the locale is restored
  // either way.
  std::setlocale(LC_ALL, saved.c_str());

  // ß has no single capital in the simple mapping and stays. ς and σ share the capital Σ, so
  // lowering Σ gives σ and the round trip loses the final form.
  EXPECT_EQ(ToUpperInvariant("straße ÿ é ą ж ς"), "STRAßE Ÿ É Ą Ж Σ");
  EXPECT_EQ(ToLowerInvariant("ÀÉ Ł Ё Ω Σ"), "àé ł ё ω σ");
  EXPECT_EQ(ToUpperInvariant("ı"), "ı");  // Turkish dotless i stays
  EXPECT_EQ(ToLowerInvariant("İ"), "İ");
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  EXPECT_EQ(ToUpperInvariant("a\xFF"
                             "b"),
            "A\xFF"
            "B");  // invalid bytes pass through

  EXPECT_TRUE(EqualsIgnoreCase("Éte", "éTE"));
  EXPECT_FALSE(EqualsIgnoreCase("i", "ı"));
  EXPECT_TRUE(StartsWithIgnoreCase("HTTPS://x", "https://"));
  EXPECT_FALSE(StartsWithIgnoreCase("http", "https"));
  EXPECT_TRUE(EndsWithIgnoreCase("wss://h/WS/Game", "/ws/game"));
  EXPECT_TRUE(ContainsIgnoreCase("https://LocalHost:5000", "localhost"));
  EXPECT_FALSE(ContainsIgnoreCase("loca", "localhost"));
  EXPECT_TRUE(ContainsIgnoreCase("abc", ""));
}

// Prefix and suffix checks look only at the end they compare, however long the text.
TEST(Text, PrefixAndSuffixChecksReadOnlyTheirEnd) {
  using testsupport::GuardedText;
  const GuardedText head("DATA:IMAGE/png;base64,", GuardedText::ReadableHead);
  EXPECT_TRUE(StartsWithIgnoreCase(head.view(), "data:image/"));
  EXPECT_FALSE(StartsWithIgnoreCase(head.view(), "data:text/"));
  const GuardedText tail("x\xE2\x82\xAC/Scene.BUNDLE", GuardedText::ReadableTail);
  EXPECT_TRUE(EndsWithIgnoreCase(tail.view(), ".bundle"));
  EXPECT_TRUE(EndsWithIgnoreCase(tail.view(), "\xE2\x82\xAC/scene.bundle"));
  EXPECT_FALSE(EndsWithIgnoreCase(tail.view(), ".json"));
  // Near the cut, multi-byte and ill-formed sequences compare as in the whole text.
  const struct {
    // Each `end` is tried both as prefix and as suffix. In the third case the bytes 80 61 62 do
    // end the text, but that 80 is the last byte of an emoji, so there is no match; in the fourth
    // each 80 stands alone and the suffix matches.
    std::string_view text, end;
    bool starts, ends;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true, true},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", true, true},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
       "ab",
       "\x80"
       "ab",
       false, false},
      {"\x80\x80\x80\x80\x80"
       "ab",
       "\x80"
       "ab",
       false, true},
      {"\xE2\x82", "\xE2", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartsWithIgnoreCase(c.text, c.end), c.starts) << c.text;
    EXPECT_EQ(EndsWithIgnoreCase(c.text, c.end), c.ends) << c.text;
  }
}

TEST(Text, CutsByCharacters) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE2\x82z";
  EXPECT_EQ(CountCharacters(text), 7u);  // a é € 😀, a stray byte, a cut sequence, z
  EXPECT_EQ(FirstCharacters(text, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(LastCharacters(text, 4), "\xF0\x9F\x98\x80\xFF\xE2\x82z");
  // The cut sequence E2 82 counts as one character, so counting from the end must group bytes as
  // counting from the start does.
  EXPECT_EQ(LastCharacters(text, 2), "\xE2\x82z");
  EXPECT_EQ(FirstCharacters(text, 99), text);
  EXPECT_EQ(LastCharacters(text, 99), text);
  EXPECT_EQ(LastCharacters("", 4), "");
  EXPECT_EQ(FirstCharacters(text, 0), "");
}

TEST(Text, BytesBecomeUtf8WithReplacementCharacters) {
  EXPECT_EQ(FromUtf8Bytes("\xEF\xBB\xBF\xEF\xBB\xBFok"), "\xEF\xBB\xBFok");  // one mark dropped
  EXPECT_EQ(FromUtf8Bytes("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  // C0 can never start a sequence, so it and AF are replaced singly. ED allows only 80 to 9F next,
  // so ED, A0 and 80 give three marks, while E2 82 is a proper beginning and gives one.
  EXPECT_EQ(FromUtf8Bytes("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_EQ(FromUtf8Bytes("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(FromUtf8Bytes("\xE2\x82"), "\xEF\xBF\xBD");  // truncated: one replacement
  EXPECT_EQ(FromUtf8Bytes("\xF0\x9F\x98\x80 \xC3\xA9"), "\xF0\x9F\x98\x80 \xC3\xA9");
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  EXPECT_EQ(FromUtf8Bytes(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
}

TEST(Text, PercentDecodingKeepsPlusAndMalformedEscapes) {
  EXPECT_EQ(PercentDecode("a%20b+c"), "a b+c");
  EXPECT_EQ(PercentDecode("%C3%A9%e2%82%ac"), "é€");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%2"), "%2");
  EXPECT_EQ(PercentDecode("%zz%41"), "%zzA");
  // Only the escape that cannot form UTF-8 is kept; decoding goes on after it, so %41 still
  // becomes A.
  EXPECT_EQ(PercentDecode("%FF%41"), "%FFA");  // not UTF-8: the escape stays
  EXPECT_EQ(PercentDecode("%C3"), "%C3");
  EXPECT_EQ(PercentDecode("%252F"), "%2F");  // decoded once only
}

TEST(Text, AbsoluteUrlParts) {
  auto parts = ParseAbsoluteUrl(" HTTPS://User@Api.Example.com:8443/a/b?x=1&y=%20#frag?no ");
  // ASSERT leaves the test here, before an empty optional would be dereferenced below.
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->userInfo, "User");
  EXPECT_EQ(parts->host, "api.example.com");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a/b");
  // The query keeps its question mark and its escapes, and ends at the first #, so the later
  // question mark belongs to the fragment.
  EXPECT_EQ(parts->query, "?x=1&y=%20");
  EXPECT_EQ(parts->fragment, "#frag?no");

  parts = ParseAbsoluteUrl("app://open?referral=Z");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->host, "open");
  EXPECT_EQ(parts->path, "");
  EXPECT_EQ(parts->query, "?referral=Z");
  EXPECT_FALSE(parts->port.has_value());

  parts = ParseAbsoluteUrl("http://[::1]:80/p");
  ASSERT_TRUE(parts.has_value());
  // The brackets stay in the host, and the colons inside them do not start a port.
  EXPECT_EQ(parts->host, "[::1]");
  EXPECT_EQ(parts->port, 80);

  parts = ParseAbsoluteUrl("mailto:someone@example.com");
  ASSERT_TRUE(parts.has_value());
  // Without // after the scheme the rest is path, so the @ does not split off user info.
  EXPECT_FALSE(parts->hasAuthority);
  EXPECT_EQ(parts->path, "someone@example.com");

  for (const char* bad :
       {"", "   ", "/relative?ref=1", "?ref=1", "no scheme", "1http://x", "http://",
        "https://host:99999/", "https://host:8a/", "http://a b/", "https://x/\x01y", "ht^tp://x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseAbsoluteUrl(bad).has_value());
  }
}

}  // namespace
}  // namespace platform::Text
