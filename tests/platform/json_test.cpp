#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace json_test {

struct Card {
  std::int32_t value = 0;
  std::optional<std::string> rank;
  bool operator==(const Card&) const = default;
};
MERVALO_JSON_FIELDS(Card, value, rank)

struct Totals {
  std::int32_t dragon = 0;
  std::int32_t tie = 0;
  bool operator==(const Totals&) const = default;
};
MERVALO_JSON_FIELDS(Totals, dragon, tie)

struct Table {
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
  std::int32_t i32 = 7;
  std::int64_t i64 = 7;
  float f32 = 7;
  bool flag = true;
  std::optional<std::string> text;
  std::optional<std::int32_t> maybe;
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
MERVALO_JSON_FIELDS_DERIVED(HistoryDetail, HistoryRow, notes)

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
  table.tableId = "t-1 \"é\"\n";
  table.serverTime = 1767225600123;
  table.balance = 0.1f;
  table.ratio = 2.5;
  table.open = true;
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
  EXPECT_EQ(*withNulls.cards, (std::vector<Card>{{0, std::nullopt}, {2, std::nullopt}}));
  EXPECT_EQ(withNulls.counts, (std::vector<std::int32_t>{0, 3}));

  // A root null gives the default record; read an optional to tell it apart.
  EXPECT_EQ(Json::Read<Card>("null"), Card{});
  EXPECT_FALSE(Json::Read<std::optional<Card>>("null").has_value());
  EXPECT_TRUE(Json::Read<std::optional<Card>>("{}").has_value());
}

struct MappingCase {
  const char* text;
  bool ok;
  std::int32_t i32 = 7;
  std::int64_t i64 = 7;
  float f32 = 7;
  std::optional<std::int32_t> maybe = std::nullopt;
};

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
  const auto messageOf = [](std::string_view text) {
    try {
      Json::Read<Table>(text);
    } catch (const JsonReaderError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(messageOf(R"({"cards":[{},{"value":"secret-token-123"}]})"),
            "Cannot read JSON value at 'cards[1].value': expected an integer, found a string.");
  const std::string syntax = messageOf(R"({"tableId":"secret-token-123" "x"})");
  EXPECT_EQ(syntax.find("secret"), std::string::npos) << syntax;
  EXPECT_TRUE(syntax.starts_with("Invalid JSON text at byte ")) << syntax;
  const std::string badLiteral = messageOf(R"({"tableId":secret})");
  EXPECT_EQ(badLiteral.find("secret"), std::string::npos) << badLiteral;
  const std::string overflow = messageOf(R"({"ratio":1e999})");
  EXPECT_EQ(overflow.find("999"), std::string::npos) << overflow;
}

TEST(Json, NestingDeeperThan128Fails) {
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
  EXPECT_THROW(Json::Parse(std::string(100000, '[')), JsonReaderError);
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
    text += i % 1000 == 0 ? R"({"value":)" + std::to_string(i) + "}" : "{}";
  }
  text += R"(],"counts":[1,2]})";
  const Table table = Json::Read<Table>(text);
  ASSERT_TRUE(table.cards);
  ASSERT_EQ(table.cards->size(), static_cast<std::size_t>(kCards));
  EXPECT_EQ((*table.cards)[299000].value, 299000);
  EXPECT_EQ((*table.cards)[299001].value, 0);
  EXPECT_EQ(table.counts, (std::vector<std::int32_t>{1, 2}));
}

TEST(Json, DerivedAndNestedPrivateRecordsAndIgnoreCaseOption) {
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
  EXPECT_EQ(Json::Read<Card>(R"({"RANK":"Q","rank":"K"})", ignoreCase).rank,
            std::optional<std::string>("K"));
}

TEST(Json, WriterKeepsOutputValidJson) {
  Numbers numbers;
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
