// JSON as the user's files require it: the escaping and number rules of the
// files other tools read (settings.json, projects.json, config.json, ...).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::json {

using Value = nlohmann::json;            // objects sorted by key bytes
using Ordered = nlohmann::ordered_json;  // objects in insertion order

// indent < 0: compact. Otherwise nested levels are indented by `indent`
// blanks. Strings escape "<", ">", "&", U+2028 and U+2029 as \uXXXX; invalid
// UTF-8 becomes U+FFFD; numbers are written in their shortest form (1, 0.5,
// 1e+21, 1e-7), integers exactly.
std::string encode(const Value& v, int indent = -1);
std::string encode(const Ordered& v, int indent = -1);

// Parses one JSON document. Errors are returned, never thrown. Invalid UTF-8
// in strings is replaced by U+FFFD instead of failing; `allowTrailing` lets
// text after the first value pass (a network answer may carry more).
Result<Value> parse(std::string_view text, bool allowTrailing = false);
Result<Ordered> parseOrdered(std::string_view text, bool allowTrailing = false);

// True when parse would have to replace part of `text` with U+FFFD (bytes
// that are not UTF-8, a "\uD83D" escape without its partner): writing the
// parsed document back would then change text that was not ours to change.
bool needsRepair(std::string_view text);

// Far deeper than any file the programs read; the encoder and a copy recurse
// once per level, so a hostile file must not exhaust the stack.
inline constexpr int kMaxDepth = 512;
// True when no value of `root` lies deeper than kMaxDepth levels.
bool withinDepth(const Value& root);
bool withinDepth(const Ordered& root);
// What a reader says about a document that is nested too deeply.
inline constexpr char kTooDeepMessage[] = "JSON 格式错误：嵌套层数过多";

// Number formatting shared with the encoder: the shortest text that reads back
// as the same double.
std::string formatNumber(double d);

}  // namespace qorin::json
