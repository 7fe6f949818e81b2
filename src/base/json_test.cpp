#include "base/json.h"

#include <gtest/gtest.h>

namespace qorin::json {
namespace {

TEST(Json, IndentedObjectsSortedWithTheFileEscapes) {
  Value v = Value::object();
  v["z"] = "<a & b>";
  v["a"] = Value::object();
  v["a"]["n"] = 1.0;
  v["a"]["e"] = Value::array();
  v["m"] = Value::object();
  EXPECT_EQ(encode(v, 2),
            "{\n"
            "  \"a\": {\n"
            "    \"e\": [],\n"
            "    \"n\": 1\n"
            "  },\n"
            "  \"m\": {},\n"
            "  \"z\": \"\\u003ca \\u0026 b\\u003e\"\n"
            "}");
}

TEST(Json, CompactKeepsInsertionOrderForOrderedObjects) {
  Ordered o = Ordered::object();
  o["product_id"] = 1;
  o["machine_code"] = "x";
  o["arch"] = "amd64";
  EXPECT_EQ(encode(o), "{\"product_id\":1,\"machine_code\":\"x\",\"arch\":\"amd64\"}");
}

TEST(Json, NumbersInShortestForm) {
  struct Case {
    double d;
    const char* want;
  } cases[] = {
      {1, "1"},
      {0.5, "0.5"},
      {-0.0, "-0"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {123456789.125, "123456789.125"},
      {0.1, "0.1"},
      {1.5e-10, "1.5e-10"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.d), c.want) << c.d;
}

TEST(Json, StringEscapes) {
  Value v = "a\"\\\n\r\t\b\f\x01\xE2\x80\xA8中";
  EXPECT_EQ(encode(v), "\"a\\\"\\\\\\n\\r\\t\\b\\f\\u0001\\u2028中\"");
}

TEST(Json, ParseRepairsInvalidUTF8AndNeverThrows) {
  auto v = parse("{\"a\":\"x\xFFy\"}");
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ((*v)["a"], "x\xEF\xBF\xBDy");
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "1e400"}) {
    EXPECT_FALSE(parse(bad)) << bad;
  }
}

TEST(Json, LoneSurrogateEscapesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {R"(["\ud800x"])", fffd + "x"},
      {R"(["\uDC00"])", fffd},
      {R"(["\ud800\ud800\udc00"])", fffd + "\xF0\x90\x80\x80"},
      {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
      {R"(["\ud800\n"])", fffd + "\n"},
      // An escaped backslash followed by "ud800" is plain text.
      {R"(["\\ud800"])", "\\ud800"},
      {R"(["\"\ud800"])", "\"" + fffd},
  };
  for (const auto& c : cases) {
    auto v = parse(c.json);
    ASSERT_TRUE(v) << c.json << ": " << v.error().message();
    EXPECT_EQ((*v)[0], c.want) << c.json;
  }
  // Outside strings nothing is rewritten: still invalid.
  EXPECT_FALSE(parse(R"([\ud800])"));
}

TEST(Json, TrailingTextOnlyWhenAllowed) {
  EXPECT_FALSE(parse("{} x"));
  auto v = parse("{\"a\":1} trailing", true);
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], 1);
}

}  // namespace
}  // namespace qorin::json
