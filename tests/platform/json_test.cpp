/*
 * Reads JSON text into small records, writes records back to text, and holds the reader against
 * nlohmann's parser. Each record gets its mapping from a field list next to it, and the tests work
 * through that mapping with Json::Read, Json::Write and Json::FromTree, while Json::Parse gives a
 * plain tree. The expected texts and error messages are compared exactly, so a change to field
 * order, number format or wording shows up here.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace json_test {

// The defaults, 0 and no rank, are what a missing member leaves behind. The defaulted comparison
// lets tests check a whole record at once.
struct Card {
  std::int32_t value = 0;
  std::optional<std::string> rank;
  bool operator==(const Card&) const = default;
};
// The order of this list is the order of writing, and also of reading, so it decides which of two
// bad members is reported first.
MERVALO_JSON_FIELDS(Card, value, rank)

struct Totals {
  std::int32_t dragon = 0;
  std::int32_t tie = 0;
  bool operator==(const Totals&) const = default;
};
MERVALO_JSON_FIELDS(Totals, dragon, tie)

struct Table {
  // Optional fields can tell null from an empty or zero value. The plain fields cannot: they fall
  // back to their defaults.
  std::optional<std::string> tableId;
  std::int64_t serverTime = 0;
  float balance = 0;
  double ratio = 0;
  bool open = false;
  std::optional<std::int32_t> segmentIndex;
  std::optional<float> targetAngle;
  std::optional<std::vector<std::string>> wheelSegments;
  std::optional<std::vector<Card>> cards;
  std::vector<std::int32_t> counts;
  std::optional<Totals> totals;
  Totals inlineTotals;
  std::optional<std::string> bet_area;
  bool operator==(const Table&) const = default;
};
MERVALO_JSON_FIELDS(Table, tableId, serverTime, balance, ratio, open, segmentIndex, targetAngle,
                    wheelSegments, cards, counts, totals, inlineTotals, bet_area)

struct Numbers {
  // The defaults are deliberately not 0 or false, so a read that wrongly resets a field to zero is
  // noticed.
  std::int32_t i32 = 7;
  std::int64_t i64 = 7;
  float f32 = 7;
  bool flag = true;
  std::optional<std::string> text;
  std::optional<std::int32_t> maybe;
  // Takes any JSON subtree as it stands, which lets the depth tests nest arrays inside a record.
  nlohmann::json raw;
};
MERVALO_JSON_FIELDS(Numbers, i32, i64, f32, flag, text, maybe, raw)

struct Status {
  std::optional<std::string> referralCode;
  bool canEnterCode = false;
};
MERVALO_JSON_FIELDS(Status, referralCode, canEnterCode)
struct BindResponse : Status {};  // no fields of its own: maps as its base

struct HistoryRow {
  std::optional<std::string> id;
  std::int32_t amount = 0;
};
MERVALO_JSON_FIELDS(HistoryRow, id, amount)
struct HistoryDetail : HistoryRow {
  std::optional<std::vector<std::string>> notes;
};
// The base's fields are written first, then the record's own: id, amount, notes.
MERVALO_JSON_FIELDS_DERIVED(HistoryDetail, HistoryRow, notes)

struct NameLengths {
  // The lengths 1, 3, 4, 7, 8, 9, 16, 17 and 24 lie on and around 4, 8 and 16, where a comparison
  // in blocks could skip a tail. Each name is also the start of the next, so a comparison that
  // stops early would mix them up.
  std::int32_t a = 0;
  std::int32_t abc = 0;
  std::int32_t abcd = 0;
  std::int32_t abcdefg = 0;
  std::int32_t abcdefgh = 0;
  std::int32_t abcdefghi = 0;
  std::int32_t abcdefghijklmnop = 0;
  std::int32_t abcdefghijklmnopq = 0;
  std::int32_t abcdefghijklmnopqrstuvwx = 0;
};
MERVALO_JSON_FIELDS(NameLengths, a, abc, abcd, abcdefg, abcdefgh, abcdefghi, abcdefghijklmnop,
                    abcdefghijklmnopq, abcdefghijklmnopqrstuvwx)

class Client {
 public:
  static std::string Probe(std::string_view text) {
    return platform::Json::Read<ErrorBody>(text).message.value_or("<none>");
  }

 private:
  struct ErrorBody {
    std::optional<std::string> message;
    MERVALO_JSON_MEMBERS(ErrorBody, message)
  };
};

}  // namespace json_test

namespace platform {
namespace {

using namespace json_test;

TEST(Json, NestedRecordWritesCompactInFieldOrderAndReadsBack) {
  Table table;
  // Quotes and the newline must come out escaped, while the é stays as its UTF-8 bytes.
  table.tableId = "t-1 \"é\"\n";
  table.serverTime = 1767225600123;
  // Written as 0.1, the shortest text that gives the same float, not as the longer digits of its
  // value widened to double.
  table.balance = 0.1f;
  table.ratio = 2.5;
  table.open = true;
  // Zero in an optional is a value and is written as 0; targetAngle, left unset, is written as
  // null and not left out.
  table.segmentIndex = 0;
  table.wheelSegments = std::vector<std::string>{"red", ""};
  table.cards = std::vector<Card>{{1, "A"}, {13, std::nullopt}};
  table.counts = {1, -2};
  table.totals = Totals{3, 4};
  table.inlineTotals = Totals{5, 6};
  table.bet_area = "";

  const std::string text = Json::Write(table);
  EXPECT_EQ(text,
            "{\"tableId\":\"t-1 \\\"é\\\"\\n\",\"serverTime\":1767225600123,\"balance\":0.1,"
            "\"ratio\":2.5,\"open\":true,\"segmentIndex\":0,\"targetAngle\":null,"
            "\"wheelSegments\":[\"red\",\"\"],\"cards\":[{\"value\":1,\"rank\":\"A\"},"
            "{\"value\":13,\"rank\":null}],\"counts\":[1,-2],\"totals\":{\"dragon\":3,\"tie\":4},"
            "\"inlineTotals\":{\"dragon\":5,\"tie\":6},\"bet_area\":\"\"}");
  EXPECT_EQ(Json::Read<Table>(text), table);
}

TEST(Json, NullEmptyAndMissingStayDistinct) {
  // The unknown member has nested content, which must be skipped whole. An empty object for totals
  // still makes the optional present, with default fields, unlike null.
  const auto read = Json::Read<Table>(
      R"({"tableId":null,"bet_area":"","wheelSegments":[],"cards":null,"segmentIndex":null,
          "totals":{},"unknown":{"deep":[1,2,{"x":null}]},"counts":null})");
  EXPECT_FALSE(read.tableId.has_value());
  EXPECT_EQ(read.bet_area, std::optional<std::string>(""));
  ASSERT_TRUE(read.wheelSegments.has_value());
  EXPECT_TRUE(read.wheelSegments->empty());
  EXPECT_FALSE(read.cards.has_value());
  EXPECT_FALSE(read.segmentIndex.has_value());
  EXPECT_FALSE(read.targetAngle.has_value());  // missing
  EXPECT_EQ(read.totals, std::optional<Totals>(Totals{}));

  // Missing members and null keep non-zero defaults too.
  const auto numbers = Json::Read<Numbers>(R"({"i32":null,"f32":null,"flag":null})");
  EXPECT_EQ(numbers.i32, 7);
  EXPECT_EQ(numbers.i64, 7);
  EXPECT_EQ(numbers.f32, 7.0f);
  EXPECT_TRUE(numbers.flag);

  // A null array element becomes the element's default.
  const auto withNulls = Json::Read<Table>(R"({"cards":[null,{"value":2}],"counts":[null,3]})");
  // A null element keeps its place, so the elements after it do not shift.
  EXPECT_EQ(*withNulls.cards, (std::vector<Card>{{0, std::nullopt}, {2, std::nullopt}}));
  EXPECT_EQ(withNulls.counts, (std::vector<std::int32_t>{0, 3}));

  // A root null gives the default record; read an optional to tell it apart.
  EXPECT_EQ(Json::Read<Card>("null"), Card{});
  EXPECT_FALSE(Json::Read<std::optional<Card>>("null").has_value());
  EXPECT_TRUE(Json::Read<std::optional<Card>>("{}").has_value());
}

// One text and what Numbers must hold after reading it. The defaults repeat those of Numbers, so a
// row names just the field it changes and still checks that i32, i64, f32 and maybe are otherwise
// untouched. Rows with ok false must throw.
struct MappingCase {
  const char* text;
  bool ok;
  std::int32_t i32 = 7;
  std::int64_t i64 = 7;
  float f32 = 7;
  std::optional<std::int32_t> maybe = std::nullopt;
};

// An integer may be written with a fraction or exponent if its value is whole: 3.0 gives 3 and 1e2
// gives 100, but 1.5 is refused. Values out of range are refused, not wrapped or clamped:
// 2147483648 is one past INT32_MAX, and 1e39 is beyond the largest float. Strings, booleans and
// numbers do not convert into one another.
TEST(Json, NumberAndTypeRulesOfTheMapping) {
  const MappingCase cases[] = {
      {R"({"i32":-2147483648})", true, INT32_MIN},
      {R"({"i32":2147483647})", true, INT32_MAX},
      {R"({"i32":2147483648})", false},
      {R"({"i32":-2147483649})", false},
      {R"({"i32":1.5})", false},
      {R"({"i32":-0.25})", false},
      {R"({"i32":3.0})", true, 3},
      {R"({"i32":1e2})", true, 100},
      {R"({"i32":"1"})", false},
      {R"({"i32":true})", false},
      {R"({"i32":[]})", false},
      {R"({"i32":{}})", false},
      {R"({"i32":null})", true, 7},
      {R"({"i64":9223372036854775807})", true, 7, INT64_MAX},
      {R"({"i64":-9223372036854775808})", true, 7, INT64_MIN},
      {R"({"i64":9223372036854775808})", false},
      {R"({"i64":-9223372036854775809})", false},
      {R"({"i64":123456789012345678901234567890})", false},
      {R"({"i64":1767225600123.5})", false},
      {R"({"f32":3})", true, 7, 7, 3.0f},
      {R"({"f32":-2.5})", true, 7, 7, -2.5f},
      {R"({"f32":1e39})", false},
      {R"({"f32":"2"})", false},
      {R"({"maybe":0})", true, 7, 7, 7, 0},
      {R"({"maybe":null})", true},
      {R"({"maybe":2.5})", false},
      {R"({"flag":1})", false},
      {R"({"text":5})", false},
      {R"({"text":{}})", false},
      {R"([])", false},
      {R"("text")", false},
      {R"({"i32":)", false},
      {R"({"i32":1} extra)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.ok) {
      EXPECT_THROW(Json::Read<Numbers>(c.text), JsonReaderError);
      continue;
    }
    const auto read = Json::Read<Numbers>(c.text);
    EXPECT_EQ(read.i32, c.i32);
    EXPECT_EQ(read.i64, c.i64);
    EXPECT_EQ(read.f32, c.f32);
    EXPECT_EQ(read.maybe, c.maybe);
  }
}

TEST(Json, ErrorsNameTheFieldButNeverQuoteTheInput) {
  // Gives the error's text, or "no error" when the read succeeds, so a missing failure shows up as
  // a wrong message.
  const auto messageOf = [](std::string_view text) {
    try {
      Json::Read<Table>(text);
    } catch (const JsonReaderError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // The path counts elements from 0: the empty first card is accepted, and the second is named as
  // cards[1]. The message gives the type found, not the value.
  EXPECT_EQ(messageOf(R"({"cards":[{},{"value":"secret-token-123"}]})"),
            "Cannot read JSON value at 'cards[1].value': expected an integer, found a string.");
  // A second string where a comma or brace belongs; the parser reports a byte position instead of
  // the nearby text.
  const std::string syntax = messageOf(R"({"tableId":"secret-token-123" "x"})");
  EXPECT_EQ(syntax.find("secret"), std::string::npos) << syntax;
  EXPECT_TRUE(syntax.starts_with("Invalid JSON text at byte ")) << syntax;
  const std::string badLiteral = messageOf(R"({"tableId":secret})");
  EXPECT_EQ(badLiteral.find("secret"), std::string::npos) << badLiteral;
  // The number is too large for a double, and its digits must stay out of the message as well.
  const std::string overflow = messageOf(R"({"ratio":1e999})");
  EXPECT_EQ(overflow.find("999"), std::string::npos) << overflow;
}

TEST(Json, NestingDeeperThan128Fails) {
  // The object is one level and the arrays are depth - 1 more, so nested(128) opens one brace and
  // 127 brackets: exactly the limit.
  const auto nested = [](int depth) {
    return "{\"raw\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_NO_THROW(Json::Read<Numbers>(nested(128)));
  try {
    Json::Read<Numbers>(nested(129));
    FAIL() << "no error";
  } catch (const JsonReaderError& error) {
    EXPECT_STREQ(error.what(), "JSON text nests deeper than 128 levels.");
  }
  // Brackets by the hundred thousand must end in an error, not in exhausted stack space.
  EXPECT_THROW(Json::Parse(std::string(100000, '[')), JsonReaderError);
  // The limit holds for a plain tree as well; one more array around nested(129) makes 130 levels.
  EXPECT_THROW(Json::Parse("[" + nested(129) + "]"), JsonReaderError);
  EXPECT_NO_THROW(Json::Parse(std::string(128, '[') + std::string(128, ']')));
}

// Hundreds of thousands of sibling records map in one pass (a parser that looked back over the
// parent after each record would take hours here).
TEST(Json, LargeRecordArraysMapWhole) {
  constexpr int kCards = 300000;
  std::string text = R"({"tableId":"t","cards":[)";
  for (int i = 0; i < kCards; ++i) {
    if (i > 0) text += ',';
    // Every thousandth card carries its own index as its value and the rest are empty. Card 299000
    // must therefore read as 299000 and card 299001 as 0, which shows that no record was lost or
    // shifted on the way.
    text += i % 1000 == 0 ? R"({"value":)" + std::to_string(i) + "}" : "{}";
  }
  text += R"(],"counts":[1,2]})";
  const Table table = Json::Read<Table>(text);
  ASSERT_TRUE(table.cards);
  ASSERT_EQ(table.cards->size(), static_cast<std::size_t>(kCards));
  EXPECT_EQ((*table.cards)[299000].value, 299000);
  EXPECT_EQ((*table.cards)[299001].value, 0);
  // The member after the large array must still be found and read.
  EXPECT_EQ(table.counts, (std::vector<std::int32_t>{1, 2}));
}

TEST(Json, DerivedAndNestedPrivateRecordsAndIgnoreCaseOption) {
  // BindResponse has no field list of its own and is read through the one of its base, Status.
  const auto bind = Json::Read<BindResponse>(R"({"referralCode":"AB","canEnterCode":true})");
  EXPECT_EQ(bind.referralCode, std::optional<std::string>("AB"));
  EXPECT_TRUE(bind.canEnterCode);

  HistoryDetail detail;
  detail.id = "w1";
  detail.amount = 5;
  detail.notes = std::vector<std::string>{"n"};
  EXPECT_EQ(Json::Write(detail), R"({"id":"w1","amount":5,"notes":["n"]})");
  EXPECT_EQ(Json::Read<HistoryDetail>(R"({"id":"w2","notes":[]})").id,
            std::optional<std::string>("w2"));

  EXPECT_EQ(Client::Probe(R"({"message":"Bad code"})"), "Bad code");

  // Member names are exact unless the caller asks for the letter-case fallback.
  EXPECT_FALSE(Json::Read<Card>(R"({"Rank":"K"})").rank.has_value());
  const Json::ReadOptions ignoreCase{.matchNamesIgnoringCase = true};
  EXPECT_EQ(Json::Read<Card>(R"({"Rank":"K"})", ignoreCase).rank, std::optional<std::string>("K"));
  // An exact name wins over one that differs in letter case, even when it comes later in the text.
  EXPECT_EQ(Json::Read<Card>(R"({"RANK":"Q","rank":"K"})", ignoreCase).rank,
            std::optional<std::string>("K"));
}

// The reader against nlohmann's own parser on awkward documents: both take a text or both
// refuse it, and a taken text reads as the same tree.
TEST(Json, ReadTakesAndRefusesWhatNlohmannDoes) {
  // 128 levels around a number, the deepest text accepted. The document list also wraps it once
  // more, which must be refused.
  const std::string deepArrays = std::string(128, '[') + "1" + std::string(128, ']');
  std::string deepObjects = "1";
  for (int i = 0; i < 128; ++i) deepObjects = "{\"k\":" + deepObjects + "}";
  const std::string documents[] = {
      R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\u0000")",
      R"(["\ud83d\ude00","\uD834\uDD1E","😀"])",
      R"("\ud800")",
      R"("\udc00\ud800")",
      R"("\ud800\u0041")",
      R"("\x")",
      "\"\x01\"",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      R"([18446744073709551615,18446744073709551616,9223372036854775808])",
      R"([-9223372036854775808,-9223372036854775809,123456789012345678901234567890])",
      R"([-0,-0.0,0e0,1E+2,0.1e1,1e-400,-1e-400,5e-324,1.7976931348623157e308])",
      "1e400",
      "[-1e400]",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[1e]",
      "[-]",
      R"({"a":1,"a":2,"b":{"c":null,"c":[3]}})",
      R"({"":0," ":1,"A":2,"a":3})",
      "\xEF\xBB\xBF{\"a\":1}",
      "\xEF\xBB\xBF",
      "{}\xEF\xBB\xBF",
      "{} x",
      "{}{}",
      std::string("[1]\0", 4),
      " \t\r\n{ } \n",
      "",
      " ",
      "[",
      "[1,]",
      "{,}",
      R"({"a"})",
      R"({"a":1,})",
      "{'a':1}",
      "[tru]",
      "[nul]",
      "[true,false,null]",
      "[NaN]",
      "/* c */ 1",
      deepArrays,
      "[" + deepArrays + "]",
      deepObjects,
      "[" + deepObjects + "]",
      std::string(128, '[') + std::string(128, ']'),
      std::string(129, '[') + std::string(129, ']'),
  };
  for (const std::string& text : documents) {
    // Long texts are cut to 60 bytes in the trace, and PrintToString makes control bytes readable.
    SCOPED_TRACE(testing::PrintToString(text.size() > 60 ? text.substr(0, 60) : text));
    // Stays empty when nlohmann's parser throws, which from here on means that the reader must
    // refuse the text too.
    std::optional<nlohmann::json> expected;
    try {
      expected = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
    }
    // The library's parser has no depth limit; the reader's is 128 (no deep text here has a
    // bracket inside a string).
    int depth = 0, deepest = 0;
    for (const char c : text) {
      // Adds 1 for an opening bracket, takes 1 away for a closing one and leaves other characters
      // at 0. "[{}]" thus reaches 2 and ends at 0.
      depth += (c == '[' || c == '{') - (c == ']' || c == '}');
      deepest = std::max(deepest, depth);
    }
    if (deepest > 128) expected.reset();
    try {
      const auto read = Json::Read<nlohmann::json>(text);
      ASSERT_TRUE(expected.has_value()) << "read " << read.dump();
      // Compared as text as well as by value, because nlohmann's equality treats 1 and 1.0 as the
      // same while their dumps differ.
      EXPECT_EQ(read.dump(), expected->dump());
      EXPECT_EQ(read, *expected);
      EXPECT_EQ(read, Json::Parse(text));
    } catch (const JsonReaderError& error) {
      // Reaching this point is right only if nlohmann refused the text or it nests too deep.
      EXPECT_FALSE(expected.has_value()) << error.what();
      // The same message as the tree parser's.
      try {
        Json::Parse(text);
        // Reached only when Parse accepts a text that Read has just refused.
        ADD_FAILURE() << "Parse took it";
      } catch (const JsonReaderError& treeError) {
        EXPECT_STREQ(error.what(), treeError.what());
      }
    }
  }
}

// Of equal names the last one counts, and an earlier one is not even converted: "x" followed by 3
// gives 3. A last null gives the default. When letter case is ignored, an exact name wins wherever
// it stands, even if it holds null. Among inexact names the first in byte order wins, not the
// first in the text: "Rank" beats "rANK", and "VALUE" beats "Value".
TEST(Json, MembersDuplicatesCaseAndOrderOfErrors) {
  struct Case {
    const char* text;
    bool ignoreCase;
    Card expected;
  };
  const Case cases[] = {
      {R"({"value":1,"value":2})", false, {2, std::nullopt}},
      {R"({"value":"x","value":3})", false, {3, std::nullopt}},
      {R"({"value":1,"value":null})", false, {0, std::nullopt}},
      {R"({"rank":"K","RANK":"Q"})", true, {0, "K"}},
      {R"({"RANK":"Q","rank":"K"})", true, {0, "K"}},
      {R"({"RANK":"Q","rank":null})", true, {0, std::nullopt}},
      {R"({"RANK":5,"rank":"K"})", true, {0, "K"}},
      {R"({"rANK":"x","Rank":"y"})", true, {0, "y"}},
      {R"({"Rank":"y","rANK":"x"})", true, {0, "y"}},
      {R"({"Rank":"y","Rank":"z","rANK":"x"})", true, {0, "z"}},
      {R"({"Value":5,"VALUE":4,"rank":"A"})", true, {4, "A"}},
      {R"({"Rank":"K","VALUE":1})", false, {0, std::nullopt}},
      {R"({"rank":"A","value":9,"other":{"value":1}})", false, {9, "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Json::Read<Card>(c.text, {.matchNamesIgnoringCase = c.ignoreCase}), c.expected);
  }

  // Takes a callable instead of text, since the reads below differ in their target type.
  const auto messageOf = [](auto read) {
    try {
      read();
    } catch (const JsonReaderError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // Fields are read in declaration order whatever the order of the members.
  EXPECT_EQ(messageOf([] { Json::Read<Card>(R"({"rank":5,"value":"x"})"); }),
            "Cannot read JSON value at 'value': expected an integer, found a string.");
  // The empty object and the null are accepted and still counted, so the bad element is [2]. At
  // the root the path begins with the index, without a name.
  EXPECT_EQ(messageOf([] { Json::Read<std::vector<Card>>(R"([{},null,{"rank":[]}])"); }),
            "Cannot read JSON value at '[2].rank': expected a string, found an array.");
  EXPECT_EQ(messageOf([] { Json::Read<Table>(R"({"totals":{"tie":1.5}})"); }),
            "Cannot read JSON value at 'totals.tie': number with a fraction for an integer.");
  EXPECT_EQ(messageOf([] { Json::Read<Table>(R"({"wheelSegments":["a",{}]})"); }),
            "Cannot read JSON value at 'wheelSegments[1]': expected a string, found an object.");
  // A mismatch of the root itself has no path, so the message leaves out the "at" part.
  EXPECT_EQ(messageOf([] { Json::Read<Card>("[]"); }),
            "Cannot read JSON value: expected an object, found an array.");
}

// A member matches a field only when every byte of its name does, whatever the name's length.
TEST(Json, MemberNamesMatchByEveryByte) {
  // The text with all fields at 0, which serves as the baseline for both checks below.
  const std::string none = Json::Write(NameLengths{});
  for (const std::string_view name :
       {"a", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnop",
        "abcdefghijklmnopq", "abcdefghijklmnopqrstuvwx"}) {
    SCOPED_TRACE(name);
    const std::string exact =
        Json::Write(Json::Read<NameLengths>("{\"" + std::string(name) + "\":1}"));
    std::string expected = none;
    // The replaced part is the name plus two quotes, a colon and the digit, hence size() + 4:
    // seven characters for "abc":0. The quotes around the name keep the search for abc from
    // stopping at abcd.
    expected.replace(expected.find("\"" + std::string(name) + "\":0"), name.size() + 4,
                     "\"" + std::string(name) + "\":1");
    EXPECT_EQ(exact, expected);
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::string key(name);
      // No field name contains a 'Z', so changing any one byte gives a key of the same length that
      // matches nothing, and the record must stay at its defaults.
      key[i] = 'Z';
      EXPECT_EQ(Json::Write(Json::Read<NameLengths>("{\"" + key + "\":1}")), none) << key;
    }
  }
}

TEST(Json, TreeFieldsAndFromTreeFollowTheSameRules) {
  const auto numbers = Json::Read<Numbers>(R"({"raw":{"b":[1,-2,3.5,"s",null,true],"a":{}}})");
  // The members are in another order than in the text read; nlohmann's objects sort their keys, so
  // the trees are equal.
  EXPECT_EQ(numbers.raw, nlohmann::json::parse(R"({"a":{},"b":[1,-2,3.5,"s",null,true]})"));
  // Number kinds must survive: a non-negative integer is held as unsigned, a negative one as
  // signed.
  EXPECT_TRUE(numbers.raw["b"][0].is_number_unsigned());
  EXPECT_TRUE(numbers.raw["b"][1].is_number_integer());

  const nlohmann::json tree = Json::Parse(
      R"({"cards":[null,{"value":2,"rank":"Q"}],"counts":[1,2],"totals":null,"x":[{}]})");
  const Table table = Json::FromTree<Table>(tree);
  // Mapping the tree and reading its text again must give the same record, with the unknown "x"
  // ignored both ways.
  EXPECT_EQ(table, Json::Read<Table>(tree.dump()));
  EXPECT_EQ(*table.cards, (std::vector<Card>{{0, std::nullopt}, {2, "Q"}}));
  EXPECT_FALSE(table.totals.has_value());
  EXPECT_EQ(Json::FromTree<Card>(nlohmann::json()), Card{});
  // The number is 2^64, too large for any 64-bit integer, so the tree holds it as a double;
  // mapping that to i64 must fail, not wrap.
  EXPECT_THROW(Json::FromTree<Numbers>(Json::Parse(R"({"i64":18446744073709551616})")),
               JsonReaderError);
  EXPECT_EQ(Json::FromTree<Numbers>(Json::Parse(R"({"f32":1e2})")).f32, 100.0f);
}

// One thread's reads share a parser: a large text, a refused one or one read the slow way
// leaves nothing behind for the next.
TEST(Json, ReadsInTurnDoNotDisturbEachOther) {
  std::string large = R"({"cards":[)";
  for (int i = 0; i < 100000; ++i) large += i == 0 ? R"({"value":1})" : R"(,{"value":2})";
  large += "]}";
  std::string deep = "1";
  // 127 arrays here and the object around them on the next line make 128 levels, just within the
  // limit.
  for (int i = 0; i < 127; ++i) deep = "[" + deep + "]";
  deep = R"({"raw":)" + deep + "}";
  // The second round puts the large read after all the others, so that leftovers from the last
  // read of the first round would show too.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Json::Read<Table>(large).cards->size(), 100000u);
    // Breaks off in the middle of an object; the next read must not see the value 1.
    EXPECT_THROW(Json::Read<Card>(R"({"value":1,)"), JsonReaderError);
    EXPECT_EQ(Json::Read<Card>(R"({"value":3})").value, 3);
    EXPECT_TRUE(Json::Read<Numbers>(deep).raw.is_array());
    // 2^64 does not fit an unsigned 64-bit integer but is exact as a double. The field after it is
    // checked as well, to see that reading goes on properly.
    const Table big = Json::Read<Table>(R"({"ratio":18446744073709551616,"open":true})");
    EXPECT_EQ(big.ratio, 18446744073709551616.0);
    EXPECT_TRUE(big.open);
  }
}

TEST(Json, WriterKeepsOutputValidJson) {
  Numbers numbers;
  // JSON has no NaN, so null is written. The value is lost on the way back: a null read into f32
  // leaves the default of 7.
  numbers.f32 = std::nanf("");
  numbers.text = std::string("bad\xC3(\x01", 6);
  numbers.raw = nlohmann::json::parse(R"({"a":[1,null]})");
  const std::string text = Json::Write(numbers);
  EXPECT_EQ(text,
            "{\"i32\":7,\"i64\":7,\"f32\":null,\"flag\":true,\"text\":\"bad\xEF\xBF\xBD(\\u0001\","
            "\"maybe\":null,\"raw\":{\"a\":[1,null]}}");
  EXPECT_NO_THROW(Json::Parse(text));
}

}  // namespace
}  // namespace platform
