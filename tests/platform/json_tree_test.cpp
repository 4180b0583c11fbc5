/*
 * Checks the JSON reader and its writers by the text they accept, refuse and produce. Two helpers
 * carry much of the work: Canonical parses a text and writes it both ways the canonical writer
 * offers, and ReaderError turns a refusal into its message so that a test can compare it. The
 * canonical form sorts members, normalizes escapes and refuses floats, while the compact form
 * keeps the input order. Tests share no state; the rule to keep in mind is that a token's text may
 * point into a buffer the caller owns.
 */
#include "base/json_tree.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace platform {
namespace {

// The canonical text, which must not depend on whether text already canonical is copied.
std::string Canonical(std::string_view text) {
  const JsonTree tree = ParseFirstValue(text);
  const std::string copied = WriteCanonical(tree.Root());
  std::string fresh;
  WriteCanonical(tree.Root(), fresh, false);
  EXPECT_EQ(copied, fresh) << text;
  return copied;
}

// "(parsed)" stands for acceptance and cannot be mistaken for a refusal, whose message starts with
// "Invalid JSON at offset ". Other exception types pass through and fail the test.
std::string ReaderError(std::string_view text) {
  try {
    ParseFirstValue(text);
  } catch (const JsonReaderError& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(JsonTree, ValueKindsAndExactIntegers) {
  const JsonTree tree = ParseFirstValue(
      R"({"i":-12,"big":123456789012345678901234567890123,"neg":-98765432109876543210987,)"
      R"("z":-0,"f":1.50,"e":-2E+3,"s":"x","b":false,"n":null,"a":[]})");
  const JsonToken t = tree.Root();
  EXPECT_EQ(t.Find("i").text(), "-12");
  EXPECT_EQ(t.Find("big").kind(), JsonToken::Kind::Integer);
  // 33 digits do not fit in 64 bits, so the digits themselves must be kept.
  EXPECT_EQ(t.Find("big").text(), "123456789012345678901234567890123");
  EXPECT_EQ(t.Find("neg").text(), "-98765432109876543210987");
  EXPECT_EQ(t.Find("z").text(), "0");
  EXPECT_EQ(t.Find("f").kind(), JsonToken::Kind::Float);
  EXPECT_EQ(t.Find("f").text(), "1.50");
  // The exponent alone makes -2E+3 a Float, although its value is the whole number -2000.
  EXPECT_EQ(t.Find("e").kind(), JsonToken::Kind::Float);
  EXPECT_EQ(t.Find("b").kind(), JsonToken::Kind::Boolean);
  EXPECT_FALSE(t.Find("b").boolean());
  EXPECT_EQ(t.Find("n").kind(), JsonToken::Kind::Null);
  EXPECT_EQ(t.Find("a").kind(), JsonToken::Kind::Array);
  EXPECT_EQ(t.size(), 10u);
  EXPECT_FALSE(t.Find("missing"));
  // A missing member reports the same kind as the null member "n", so kind() cannot tell absence
  // from null.
  EXPECT_EQ(t.Find("missing").kind(), JsonToken::Kind::Null);
  EXPECT_FALSE(t.Find("a").Find("i"));  // not an object
  EXPECT_EQ(Canonical("[-0, 100000000000000000000000000000000000000001, -25, 10]"),
            "[0,100000000000000000000000000000000000000001,-25,10]");
}

TEST(JsonTree, KeepsItsOwnCopyUnlessReadInPlace) {
  std::string text = R"({"name":"value","esc":"a\nb","n":-0} trailing)";
  const JsonTree copied = ParseFirstValue(text);
  const JsonTree inPlace = ParseFirstValueInPlace(text);
  // Offset 9 is the v of value: the brace, "name" with its quotes and the colon take 0 to 7, the
  // opening quote 8. Equal pointers prove that nothing was copied.
  EXPECT_EQ(inPlace.Root().Find("name").text().data(), text.data() + 9);
  // Overwrites the buffer the in-place tree points into, so only the copied tree may be checked
  // from here on.
  text.assign(text.size(), 'x');
  EXPECT_EQ(copied.Root().Find("name").text(), "value");
  EXPECT_EQ(copied.Root().Find("esc").text(), "a\nb");
  EXPECT_EQ(WriteCanonical(copied.Root()), R"({"esc":"a\nb","n":0,"name":"value"})");
  EXPECT_EQ(WriteCompact(copied.Root()), R"({"name":"value","esc":"a\nb","n":0})");
}

TEST(JsonTree, RefusesWhatIsNotStandardJson) {
  const char* bad[] = {
      "",
      "   ",
      "{",
      R"({"a":})",
      R"({"a" 1})",
      R"({a:1})",
      "[1,]",
      R"({"a":1,})",
      "01",
      "1.",
      ".5",
      "+1",
      "-",
      "1e",
      "NaN",
      "Infinity",
      "'a'",
      "[1 2]",
      "tru",
      "nul",
      "// c\n{}",
      "/* c */{}",
      "\"a\tb\"",
      "\"\\x\"",
      "\"\\u12g4\"",
      "\"abc",
      "\"\xC3\x28\"",
      "\"\xED\xA0\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xC0\xAF\"",
      R"({"a":1,"a":2})",
      R"({"a":1,"\u0061":2})",
  };
  for (const char* text : bad) {
    std::string error = ReaderError(text);
    EXPECT_NE(error, "(parsed)") << text;
    EXPECT_EQ(error.rfind("Invalid JSON at offset ", 0), 0u) << text;
  }
  // Messages give the place, not the text.
  EXPECT_EQ(ReaderError(R"({"secret-token-value":1,"secret-token-value":2})"),
            "Invalid JSON at offset 0: duplicate member name in object.");
}

TEST(JsonTree, DuplicatesAreFoundInLargeAndNestedObjects) {
  // The text keeps its trailing comma, so each check below can append one last member: k50 is new,
  // k7 repeats.
  std::string big = "{";
  for (int i = 0; i < 50; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  EXPECT_NO_THROW(ParseFirstValue(big + "\"k50\":0}"));
  EXPECT_NE(ReaderError(big + "\"k7\":0}"), "(parsed)");
  // The offset is that of the inner object's opening brace, not of the second "b".
  EXPECT_EQ(ReaderError(R"([{"a":{"b":1,"b":1}}])"),
            "Invalid JSON at offset 6: duplicate member name in object.");
}

// Sibling objects that repeat the names of the one before share its checks; one that differs in a
// single name, or only in order, is checked and sorted on its own.
TEST(JsonTree, SiblingObjectsWithRepeatedNamesAreEachCheckedAndSorted) {
  // Each value is its name's position, so sorted output also shows that values moved along with
  // their names.
  const auto object = [](const std::vector<std::string>& names) {
    std::string text = "{";
    for (std::size_t i = 0; i < names.size(); ++i)
      text += (i ? ",\"" : "\"") + names[i] + "\":" + std::to_string(i);
    return text + "}";
  };
  const std::vector<std::string> names = {"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"};
  std::vector<std::string> twice = names;
  // Position 9 held "a"; now "b" stands at 8 and 9. Following a sibling that differs only there,
  // the duplicate is missed if the sibling's check is reused too freely.
  twice[9] = "b";
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  EXPECT_NE(ReaderError("[" + object(names) + "," + object(twice) + "]"), "(parsed)");
  const std::string one = Canonical(object(names));
  EXPECT_EQ(one,
            "{\"a\":9,\"b\":8,\"c\":7,\"d\":6,\"e\":5,\"f\":4,\"g\":3,\"h\":2,\"i\":1,\"j\":0}");
  EXPECT_EQ(Canonical("[" + object(names) + "," + object(names) + "," + object(reversed) + "]"),
            "[" + one + "," + one + "," + Canonical(object(reversed)) + "]");
}

TEST(JsonTree, ReadsOnlyTheFirstValue) {
  EXPECT_EQ(Canonical(R"( {"a":1} {"b": garbage)"), R"({"a":1})");
  EXPECT_EQ(Canonical("[1]]]"), "[1]");
  // The number ends at the first character that cannot continue it, and the rest is not looked at.
  EXPECT_EQ(Canonical("123abc"), "123");
}

TEST(JsonTree, NestingIsLimited) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(ParseFirstValue(nested(kMaxJsonTreeDepth)));
  // The brackets sit at offsets 0 to 128, so the 129th, the first one too deep, is at 128.
  EXPECT_EQ(ReaderError(nested(kMaxJsonTreeDepth + 1)),
            "Invalid JSON at offset 128: nesting deeper than 128 levels.");
  // Unclosed input is refused in any case; the point is that extreme depth ends in a reader error
  // and not in an exhausted stack.
  EXPECT_NE(ReaderError(std::string(1000000, '[')), "(parsed)");
  std::string objects;
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  EXPECT_NE(ReaderError(objects), "(parsed)");
}

TEST(JsonTree, StringEscapesDecode) {
  const JsonTree tree = ParseFirstValue(
      R"(["\u00e9\/\"\\\b\f\n\r\t", "\ud83d\ude00", "\ud800x", "\udc00", "\ud800\u0041", "pl\u0061in"])");
  std::vector<std::string_view> texts;
  // The views do not own their characters, so the tree has to outlive them.
  for (const JsonToken element : tree.Root().Elements()) texts.push_back(element.text());
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "\u00e9/\"\\\b\f\n\r\t");
  // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(texts[1], "\U0001F600");
  EXPECT_EQ(texts[2], "\uFFFDx");  // a lone surrogate
  EXPECT_EQ(texts[3], "\uFFFD");
  // The second escape is no low surrogate, so it must survive as A after the replacement character
  // instead of being swallowed with the first.
  EXPECT_EQ(texts[4], "\uFFFDA");
  EXPECT_EQ(texts[5], "plain");
}

TEST(JsonTree, CanonicalStringForm) {
  struct Case {
    std::string value;
    std::string written;
  };
  // U+2027 and U+202A border the escaped U+2028 and U+2029 and must stay unescaped, which pins
  // both ends of that range. The NUL case needs a counted string, as a plain literal would end
  // before it.
  const Case cases[] = {
      {"\x1f", R"("\u001f")"},
      {"\x1b", R"("\u001b")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\"\\", R"("\"\\")"},
      {"/", R"("/")"},
      {"'", R"("'")"},
      {"\x7f", "\"\x7f\""},
      {"\u00e9", "\"\xC3\xA9\""},  // the character itself, two UTF-8 bytes
      {"\u0085", R"("\u0085")"},
      {"\u2028", R"("\u2028")"},
      {"\u2029", R"("\u2029")"},
      {"\u2027\u202a", "\"\u2027\u202a\""},
      {"\U0001F600", "\"\U0001F600\""},
  };
  for (const auto& c : cases) {
    std::string out;
    WriteCanonicalString(c.value, out);
    EXPECT_EQ(out, c.written) << c.written;
  }
  // Escapes in the input do not survive unless the rules write them again.
  EXPECT_EQ(Canonical(R"(["\u0041\u00e9\u001F\u2028\/"])"), "[\"A\u00e9\\u001f\\u2028/\"]");
}

TEST(JsonTree, MembersSortByUtf16CodeUnits) {
  EXPECT_EQ(Canonical(R"({ "b" : 1 , "a" : { "d" : [3, 1, 2], "c" : true }, "c" : "x" })"),
            R"({"a":{"c":true,"d":[3,1,2]},"b":1,"c":"x"})");
  // The empty name sorts first, B (0x42) comes before a (0x61), and a prefix comes before the
  // longer name.
  EXPECT_EQ(Canonical(R"({"a":1,"B":2,"ab":3,"":4})"), R"({"":4,"B":2,"a":1,"ab":3})");
  // U+E000 is one unit, 0xE000; U+1F600 starts with the surrogate 0xD83D, so it comes first
  // although its code point is larger.
  EXPECT_EQ(Canonical("{\"\uE000\":1,\"\U0001F600\":2,\"\uFFFF\":3,\"\u00e9\":4}"),
            "{\"\u00e9\":4,\"\U0001F600\":2,\"\uE000\":1,\"\uFFFF\":3}");
}

TEST(JsonTree, CompareUtf16) {
  struct Case {
    std::string a, b;
    int sign;
  };
  // U+1F600 and U+1F601 share their first unit, so the second must decide; U+07FF and U+0800 lie
  // where UTF-8 grows from two bytes to three.
  const Case cases[] = {
      {"a", "a", 0},
      {"a", "ab", -1},
      {"B", "a", -1},
      {"\U0001F600", "\uE000", -1},
      {"x\U0001F600", "x\uFFFF", -1},
      {"\U0001F600", "\U0001F601", -1},
      {"\U00010000", "\U0010FFFF", -1},
      {"\u00e9", "\u00ea", -1},
      {"\u07ff", "\u0800", -1},
  };
  for (const auto& c : cases) {
    // Only the sign of the result counts, not its size; the swapped call below must give the
    // opposite sign.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    EXPECT_EQ(sign(CompareUtf16(c.a, c.b)), c.sign) << c.a << " " << c.b;
    EXPECT_EQ(sign(CompareUtf16(c.b, c.a)), -c.sign) << c.a << " " << c.b;
  }
}

TEST(JsonTree, FloatIsRefusedByTheCanonicalWriter) {
  // 1.0 and 1e3 are whole numbers, yet their spelling makes them floats. They parse, and the
  // refusal comes from the writer, at any of these depths.
  for (const char* text : {"[1.0]", "{\"a\":{\"b\":1e3}}", "0.5"}) {
    try {
      Canonical(text);
      ADD_FAILURE() << text;
    } catch (const InvalidOperationError& e) {
      EXPECT_STREQ(e.what(), "Unsupported manifest JSON token type for canonicalization: Float");
    }
  }
}

}  // namespace
}  // namespace platform
