/*
 * Changes one key of a settings file by cutting the text into lines, giving each line a kind and
 * touching only the lines that hold the key. readKey, sectionPresent and setKey all begin with
 * parse, which takes off a BOM, checks the encoding and runs the parser for the format. setKey
 * then edits the resulting list and joinLines glues text and line ends back together, which is why
 * untouched lines come out unchanged. Indexes into the list hold only until lines are inserted or
 * erased before them.
 */
#include "sources/toolfiles.h"

#include <cctype>
#include <vector>

#include "base/strings.h"

namespace qorin::sources {

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

struct Line {
  enum Kind { Blank, Comment, Header, Key, Continuation, Other };
  std::string text;  // without its line end
  std::string eol;   // "\n", "\r\n" or "" for a last line without one
  Kind kind = Other;
  std::string section;  // the section a key belongs to; a header's own name
  std::string key;      // normalised
  // Byte offset into text, set on key lines only; setKey keeps everything before it when it
  // replaces a value.
  size_t valueStart = 0;
  // Holds -1 when there is no owner, and -2 on a TOML key line whose value opens with a brace.
  int owner = -1;  // the key line a continuation belongs to
};

// Joining text and eol of the result in order gives the input back. "a\r\nb" becomes "a" with
// "\r\n" and "b" with no line end; a final "\n" adds no empty line after it, and empty input gives
// an empty list.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    Line l;
    if (nl == std::string_view::npos) {
      l.text = std::string(text.substr(i));
      i = text.size();
    } else {
      size_t end = nl;
      // The test against i keeps the look back inside this line; for a text that starts with "\n"
      // there is no byte before it.
      if (end > i && text[end - 1] == '\r') {
        --end;
        l.eol = "\r\n";
      } else {
        l.eol = "\n";
      }
      l.text = std::string(text.substr(i, end - i));
      i = nl + 1;
    }
    out.push_back(std::move(l));
  }
  return out;
}

// Takes the index from 0 and shows the line number from 1.
Error lineError(size_t index, std::string_view what) {
  return Error("第 " + std::to_string(index + 1) + " 行" + std::string(what));
}

// Lets different spellings of a pip option compare equal: INDEX_URL and index-url both become
// index-url.
std::string iniKey(std::string_view k) {
  std::string s = asciiLower(trimSpace(k));
  for (char& c : s) {
    if (c == '_') c = '-';
  }
  return s;
}

// ---- TOML: just enough to find keys and tables and to know a line ends ----

// One key segment list ("a . 'b' . \"c\"") in normalised form "a.b.c", or
// nullopt when it is not a key.
std::optional<std::string> tomlKeyPath(std::string_view s) {
  std::string out;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  for (;;) {
    skip();
    // A segment has to follow, so both an empty text and a trailing dot, as in "a.", are no key.
    if (i >= s.size()) return std::nullopt;
    std::string seg;
    if (s[i] == '"' || s[i] == '\'') {
      const char q = s[i++];
      size_t close = s.find(q, i);
      if (close == std::string_view::npos) return std::nullopt;
      // The quotes are dropped, so source."crates-io" and source.crates-io give the same path.
      seg = std::string(s.substr(i, close - i));
      i = close + 1;
    } else {
      while (i < s.size() &&
             (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_')) {
        seg += s[i++];
      }
      if (seg.empty()) return std::nullopt;
    }
    out += seg;
    skip();
    if (i >= s.size()) return out;
    if (s[i] != '.') return std::nullopt;
    out += '.';
    ++i;
  }
}

// Where the key part of a key/value line ends (the "="), outside quotes.
size_t tomlEquals(std::string_view s) {
  // Holds the quote character that is open, or 0. In "a=b" = 1 the first equals sign is skipped
  // and index 6 is returned.
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (quote) {
      if (s[i] == quote) quote = 0;
    } else if (s[i] == '"' || s[i] == '\'') {
      quote = s[i];
    } else if (s[i] == '=') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Follows a value over its lines: strings (also multi-line ones), arrays and
// inline tables. Returns false when the value is not closed by the end of
// `s` (it goes on in the next line); `state` carries what is open.
struct TomlScan {
  int depth = 0;
  std::string openString;  // "\"\"\"" or "'''" while a multi-line string is open
};

bool tomlScan(std::string_view s, TomlScan& st) {
  size_t i = 0;
  while (i < s.size()) {
    // An open multi-line string is dealt with first, so brackets, quotes and # inside it are not
    // counted.
    if (!st.openString.empty()) {
      size_t close = s.find(st.openString, i);
      if (close == std::string_view::npos) return false;
      i = close + 3;
      st.openString.clear();
      continue;
    }
    const char c = s[i];
    // The rest is a comment, whose brackets must not change the depth.
    if (c == '#') break;
    // Has to come before the test for a single quote, which would take the first two of three
    // quotes for an empty string and lose the multi-line start.
    if (s.substr(i, 3) == "\"\"\"" || s.substr(i, 3) == "'''") {
      st.openString = std::string(s.substr(i, 3));
      i += 3;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A backslash skips the next character in a double-quoted string, so \" does not close it;
      // single-quoted strings have no escapes. A step of 2 can carry j past the end, so the check
      // after the loop uses >=.
      size_t j = i + 1;
      while (j < s.size() && s[j] != c) j += (c == '"' && s[j] == '\\') ? 2 : 1;
      if (j >= s.size()) return true;  // unclosed: reported by the caller's value check
      i = j + 1;
      continue;
    }
    if (c == '[' || c == '{') ++st.depth;
    if (c == ']' || c == '}') --st.depth;
    ++i;
  }
  // After "rustflags = [" the depth is 1 and the value goes on; the line with "]" brings it back
  // to 0 and ends it.
  return st.openString.empty() && st.depth <= 0;
}

// Gives nullopt for a value that is not quoted, such as 4, and valueOf then uses the raw text.
// What follows the closing quote, such as a comment, is ignored.
std::optional<std::string> tomlString(std::string_view v) {
  v = trimSpace(v);
  if (v.size() >= 2 && v.front() == '\'') {
    size_t close = v.find('\'', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(v.substr(1, close - 1));
  }
  if (v.size() >= 2 && v.front() == '"') {
    std::string out;
    for (size_t i = 1; i < v.size(); ++i) {
      if (v[i] == '"') return out;
      if (v[i] == '\\' && i + 1 < v.size()) {
        const char e = v[++i];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        continue;
      }
      out += v[i];
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The inverse of tomlString for quotes and backslashes: a"b is written as "a\"b" and reads back as
// a"b.
std::string tomlQuote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

Result<std::vector<Line>> parseToml(std::string_view text) {
  auto lines = splitLines(text);
  std::string table;
  std::vector<std::string> tables, keys;
  TomlScan open;
  int owner = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& l = lines[i];
    // While a value is open, the line goes to the scanner before any other test. Otherwise an
    // array element starting with "[" would be taken for a table header.
    if (owner >= 0) {
      l.kind = Line::Continuation;
      l.owner = owner;
      if (tomlScan(l.text, open)) owner = -1;
      continue;
    }
    const std::string_view t = trimSpace(l.text);
    if (t.empty()) {
      l.kind = Line::Blank;
      continue;
    }
    if (t.front() == '#') {
      l.kind = Line::Comment;
      continue;
    }
    if (t.front() == '[') {
      const bool array = t.starts_with("[[");
      size_t close = t.find(array ? "]]" : "]");
      if (close == std::string_view::npos) return fail(lineError(i, "的表头缺少 ]"));
      std::string_view rest = trimSpace(t.substr(close + (array ? 2 : 1)));
      if (!rest.empty() && rest.front() != '#') return fail(lineError(i, "的表头后有多余内容"));
      auto name = tomlKeyPath(t.substr(array ? 2 : 1, close - (array ? 2 : 1)));
      if (!name) return fail(lineError(i, "的表名无法识别"));
      table = *name;
      if (!array) {
        for (const auto& seen : tables) {
          if (seen == table) return fail(lineError(i, "重复定义了表 [" + table + "]"));
        }
        tables.push_back(table);
      }
      l.kind = Line::Header;
      l.section = table;
      continue;
    }
    size_t eq = tomlEquals(l.text);
    if (eq == std::string_view::npos) return fail(lineError(i, "既不是表头也不是“键 = 值”"));
    auto path = tomlKeyPath(std::string_view(l.text).substr(0, eq));
    if (!path) return fail(lineError(i, "的键名无法识别"));
    std::string_view value = trimSpace(std::string_view(l.text).substr(eq + 1));
    if (value.empty() || value.front() == '#') return fail(lineError(i, "缺少值"));
    // Keys are compared by full path, so the same name may occur in different tables.
    const std::string full = table.empty() ? *path : table + "." + *path;
    for (const auto& seen : keys) {
      if (seen == full) return fail(lineError(i, "重复定义了键 " + full));
    }
    keys.push_back(full);
    // Splitting at the last dot puts a dotted key into the table it really sets:
    // crates-io.replace-with under [source] gets section source.crates-io and key replace-with,
    // just as if it stood under its own header.
    size_t dot = full.rfind('.');
    l.kind = Line::Key;
    l.section = dot == std::string::npos ? "" : full.substr(0, dot);
    l.key = dot == std::string::npos ? full : full.substr(dot + 1);
    // value is a view into l.text, so the pointer difference is an offset. For "jobs = 4" it is 7.
    l.valueStart = static_cast<size_t>(value.data() - l.text.data());
    l.owner = -2;  // marks an inline table, checked by the caller
    if (value.front() != '{') l.owner = -1;
    // Each value starts with a fresh state; if it is not finished on this line, owner turns the
    // lines after it into continuations.
    open = TomlScan{};
    if (!tomlScan(value, open)) owner = static_cast<int>(i);
  }
  // The error names the line where the value began, since the end of the file says little about
  // the cause.
  if (owner >= 0) return fail(lineError(static_cast<size_t>(owner), "开始的值没有结束"));
  return lines;
}

// ---- pip's INI file, as Python's configparser reads it ----

Result<std::vector<Line>> parseIni(std::string_view text) {
  auto lines = splitLines(text);
  std::string section;
  bool inSection = false;
  std::vector<std::string> sections, keys;
  int lastKey = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& l = lines[i];
    const std::string_view t = trimSpace(l.text);
    if (t.empty()) {
      l.kind = Line::Blank;
      // configparser ends a value at an empty line unless the next one is indented further.
      continue;
    }
    if (t.front() == '#' || t.front() == ';') {
      l.kind = Line::Comment;
      continue;
    }
    // Tested before headers and keys, so an indented line below a key belongs to its value even if
    // it contains "=".
    const bool indented = l.text.front() == ' ' || l.text.front() == '\t';
    if (indented && lastKey >= 0) {
      l.kind = Line::Continuation;
      l.owner = lastKey;
      continue;
    }
    if (t.front() == '[' && t.back() == ']' && t.size() > 2) {
      section = std::string(t.substr(1, t.size() - 2));
      for (const auto& s : sections) {
        if (s == section) return fail(lineError(i, "重复定义了节 [" + section + "]"));
      }
      sections.push_back(section);
      // Repeated keys are an error only within one section, so the list starts again here.
      keys.clear();
      inSection = true;
      // An indented line right after a header has no value to continue and is read as a key of its
      // own.
      lastKey = -1;
      l.kind = Line::Header;
      l.section = section;
      continue;
    }
    size_t sep = t.find_first_of("=:");
    if (sep == std::string_view::npos || trimSpace(t.substr(0, sep)).empty())
      return fail(lineError(i, "既不是节名也不是“键 = 值”"));
    if (!inSection) return fail(lineError(i, "的设置不在任何节（如 [global]）之内"));
    l.kind = Line::Key;
    l.section = section;
    l.key = iniKey(t.substr(0, sep));
    for (const auto& k : keys) {
      if (k == l.key) return fail(lineError(i, "在 [" + section + "] 中重复设置了 " + l.key));
    }
    keys.push_back(l.key);
    // sep counts from the trimmed text but valueStart from the full line, so the leading blanks
    // are added. For " a = 1" lead is 1 and sep is 2, and after the blank the value starts at 5.
    const size_t lead = static_cast<size_t>(t.data() - l.text.data());
    size_t v = lead + sep + 1;
    while (v < l.text.size() && (l.text[v] == ' ' || l.text[v] == '\t')) ++v;
    l.valueStart = v;
    lastKey = static_cast<int>(i);
  }
  return lines;
}

// ---- npm's .npmrc and Go's env file: lenient, never refused ----

Result<std::vector<Line>> parseFlat(FileFormat f, std::string_view text) {
  // No path below fails; the Result type lets parse choose among the three parsers in one
  // expression.
  auto lines = splitLines(text);
  std::string section;
  for (auto& l : lines) {
    const std::string_view t = trimSpace(l.text);
    if (t.empty()) {
      l.kind = Line::Blank;
      continue;
    }
    if (f == FileFormat::Npmrc) {
      if (t.front() == '#' || t.front() == ';') {
        l.kind = Line::Comment;
        continue;
      }
      if (t.front() == '[' && t.back() == ']') {
        section = std::string(t.substr(1, t.size() - 2));
        l.kind = Line::Header;
        l.section = section;
        continue;
      }
      size_t eq = l.text.find('=');
      if (eq == std::string::npos) continue;  // a bare flag
      l.kind = Line::Key;
      l.section = section;
      l.key = std::string(trimSpace(std::string_view(l.text).substr(0, eq)));
      // Blanks after "=" stay outside the value, so replacing it in "registry = x" keeps the
      // user's spacing.
      size_t v = eq + 1;
      while (v < l.text.size() && (l.text[v] == ' ' || l.text[v] == '\t')) ++v;
      l.valueStart = v;
      continue;
    }
    // Go reads NAME=VALUE lines whose name starts with a capital letter and
    // skips every other line.
    size_t eq = l.text.find('=');
    // Looks at the untrimmed line, so an indented name is skipped too. Comment stands here for a
    // line that sets nothing.
    if (eq == std::string::npos || eq == 0 || l.text[0] < 'A' || l.text[0] > 'Z') {
      l.kind = Line::Comment;
      continue;
    }
    l.kind = Line::Key;
    l.key = l.text.substr(0, eq);
    l.valueStart = eq + 1;
  }
  return lines;
}

// INI names are normalised on both sides; in the other formats the spelling must match exactly.
bool keyMatches(FileFormat f, const Line& l, const KeyRef& k) {
  if (l.kind != Line::Key || l.section != k.section) return false;
  return f == FileFormat::Ini ? l.key == iniKey(k.key) : l.key == k.key;
}

std::string valueOf(FileFormat f, const Line& l) {
  // Only the key's own line is used: an indented "extra" below an INI value is not part of the
  // result.
  std::string_view v = std::string_view(l.text).substr(l.valueStart);
  switch (f) {
    case FileFormat::GoEnv:
      return std::string(v);
    case FileFormat::Ini:
      return std::string(trimSpace(v));
    case FileFormat::Npmrc: {
      v = trimSpace(v);
      // Needs two characters, so a lone quote mark is not taken for both ends of a pair.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    case FileFormat::Toml: {
      auto s = tomlString(v);
      return s ? *s : std::string(trimSpace(v));
    }
  }
  return {};
}

std::string formattedValue(FileFormat f, const std::string& value) {
  return f == FileFormat::Toml ? tomlQuote(value) : value;
}

// npm and Go lines get no blanks around "=". In a Go file parseFlat does not trim, so a blank
// would become part of the name or the value.
std::string formatted(FileFormat f, const std::string& key, const std::string& value) {
  const bool spaced = f == FileFormat::Ini || f == FileFormat::Toml;
  return key + (spaced ? " = " : "=") + formattedValue(f, value);
}

struct Parsed {
  bool bom = false;
  std::vector<Line> lines;
};

Result<Parsed> parse(FileFormat f, std::string_view text, const KeyRef& k) {
  Parsed p;
  // The BOM must go before parsing, or it would stick to the first line and "[global]" would not
  // be seen as a header. joinLines puts it back.
  if (text.starts_with(kBOM)) {
    p.bom = true;
    text.remove_prefix(kBOM.size());
  }
  if (!validUTF8(text)) {
    return fail(Error("文件含有不是 UTF-8 的字节（可能由其他工具以 GBK 等编码保存）"));
  }
  auto lines = f == FileFormat::Toml  ? parseToml(text)
               : f == FileFormat::Ini ? parseIni(text)
                                      : parseFlat(f, text);
  if (!lines) return fail(lines.error());
  if (f == FileFormat::Toml) {
    // `[source]` with `crates-io = { ... }`, or a dotted key that makes our
    // table an inline one: changing it would need a TOML writer.
    const std::string full = k.section + "." + k.key;
    for (const auto& l : *lines) {
      if (l.kind != Line::Key || l.owner != -2) continue;
      const std::string path = l.section.empty() ? l.key : l.section + "." + l.key;
      // For replace-with in source.crates-io, a path of source.crates-io is the start of the full
      // name and is refused. The added dot keeps source.crates from matching as well.
      if (full.starts_with(path + ".")) {
        return fail(Error("其中以内联表的形式设置了 [" + path + "]，无法只改动其中一项"));
      }
    }
  }
  p.lines = std::move(*lines);
  return p;
}

std::string joinLines(const Parsed& p) {
  std::string out = p.bom ? std::string(kBOM) : std::string();
  for (const auto& l : p.lines) out += l.text + l.eol;
  return out;
}

// Removes line i and the continuation lines that belong to it.
void eraseKey(std::vector<Line>& lines, size_t i) {
  // Left behind, the continuation lines would be read as part of another key's value or as stray
  // text.
  size_t end = i + 1;
  while (end < lines.size() && lines[end].kind == Line::Continuation) ++end;
  lines.erase(lines.begin() + static_cast<ptrdiff_t>(i),
              lines.begin() + static_cast<ptrdiff_t>(end));
}

}  // namespace

// A key set to nothing gives an empty string, while a key that is absent gives nullopt.
Result<std::optional<std::string>> readKey(FileFormat f, std::string_view text, const KeyRef& k) {
  auto p = parse(f, text, k);
  if (!p) return fail(p.error());
  for (const auto& l : p->lines) {
    if (keyMatches(f, l, k)) return std::optional<std::string>(valueOf(f, l));
  }
  return std::optional<std::string>();
}

// Only a written header counts; a TOML table that exists just through dotted keys gives false.
bool sectionPresent(FileFormat f, std::string_view text, const std::string& section) {
  auto p = parse(f, text, {section, ""});
  if (!p) return false;
  for (const auto& l : p->lines) {
    if (l.kind == Line::Header && l.section == section) return true;
  }
  return false;
}

Result<std::string> setKey(FileFormat f, std::string_view text, const KeyRef& k,
                           const std::optional<std::string>& value, bool dropEmptySection) {
  auto parsed = parse(f, text, k);
  if (!parsed) return fail(parsed.error());
  auto& lines = parsed->lines;
  // One CRLF anywhere makes the new lines end in CRLF; a text without any, also an empty one, gets
  // "\n".
  const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

  std::vector<size_t> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (keyMatches(f, lines[i], k)) found.push_back(i);
  }
  // Later duplicates go (from the back, so the indexes stay right).
  for (size_t n = found.size(); n > 1; --n) eraseKey(lines, found[n - 1]);
  // The first index is still right, as only lines behind it were erased.
  if (!found.empty()) found.resize(1);

  // Searches afresh on each call, because erasing a key may have moved the header.
  auto headerIndex = [&]() -> std::optional<size_t> {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Line::Header && lines[i].section == k.section) return i;
    }
    return std::nullopt;
  };
  auto insertAt = [&](size_t at, std::vector<std::string> texts) {
    bool unterminated = false;
    // Without a line end the new text would run into the line before. That line gets one and the
    // last new line gives up its own, so "X=1" becomes "X=1\nA=2" and still ends without one.
    // texts must not be empty, as add.back() is used.
    if (at > 0 && lines[at - 1].eol.empty()) {
      lines[at - 1].eol = eol;
      unterminated = true;
    }
    std::vector<Line> add;
    for (auto& t : texts) {
      Line l;
      l.text = std::move(t);
      l.eol = eol;
      l.kind = Line::Other;
      add.push_back(std::move(l));
    }
    if (unterminated) add.back().eol.clear();
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), add.begin(), add.end());
  };

  if (value) {
    if (!found.empty()) {
      Line& l = lines[found[0]];
      // The value alone changes; the key as the user wrote it stays.
      l.text = l.text.substr(0, l.valueStart) + formattedValue(f, *value);
      // Lines that continued the old value have to go, or they would be read as part of the new
      // one.
      size_t end = found[0] + 1;
      while (end < lines.size() && lines[end].kind == Line::Continuation) ++end;
      lines.erase(lines.begin() + static_cast<ptrdiff_t>(found[0] + 1),
                  lines.begin() + static_cast<ptrdiff_t>(end));
      return joinLines(*parsed);
    }
    const std::string entry = formatted(f, k.key, *value);
    if (k.section.empty()) {
      // Top-level keys belong before the first section.
      size_t at = lines.size();
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Header) {
          at = i;
          break;
        }
      }
      insertAt(at, {entry});
      return joinLines(*parsed);
    }
    if (auto h = headerIndex()) {
      size_t at = *h + 1;
      // The entry goes after the last line with content, ahead of the blank lines and comments
      // that close the section. Continuations count as content, so a value over several lines is
      // not split.
      for (size_t i = *h + 1; i < lines.size() && lines[i].kind != Line::Header; ++i) {
        if (lines[i].kind == Line::Key || lines[i].kind == Line::Continuation ||
            lines[i].kind == Line::Other)
          at = i + 1;
      }
      insertAt(at, {entry});
      return joinLines(*parsed);
    }
    std::vector<std::string> add;
    // A blank line sets the new section apart, except at the start of a file or after a blank
    // line.
    if (!lines.empty() && lines.back().kind != Line::Blank) add.push_back("");
    add.push_back("[" + k.section + "]");
    add.push_back(entry);
    insertAt(lines.size(), add);
    return joinLines(*parsed);
  }

  // Nothing to remove, so the text goes back as it came.
  if (found.empty()) return std::string(text);
  // A last line without a line end hands that over to the line before it.
  const bool wasLast = [&] {
    size_t end = found[0] + 1;
    while (end < lines.size() && lines[end].kind == Line::Continuation) ++end;
    return end == lines.size() && lines.back().eol.empty();
  }();
  eraseKey(lines, found[0]);
  if (!k.section.empty() && dropEmptySection) {
    if (auto h = headerIndex()) {
      size_t end = *h + 1;
      bool empty = true;
      // A comment counts as content and keeps the section alive; only blank lines are ignored.
      for (; end < lines.size() && lines[end].kind != Line::Header; ++end) {
        if (lines[end].kind != Line::Blank) empty = false;
      }
      // Only a section that ends the file or is followed directly by the next
      // header goes, with the blank line we put before it.
      if (empty && (end == lines.size() || end == *h + 1)) {
        size_t from = *h;
        // Takes one blank line at most, matching the one added with a new section.
        if (from > 0 && lines[from - 1].kind == Line::Blank) --from;
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(from),
                    lines.begin() + static_cast<ptrdiff_t>(end));
      }
    }
  }
  // "a=1\nb=2" without b becomes "a=1", with no line end, as before.
  if (wasLast && !lines.empty()) lines.back().eol.clear();
  return joinLines(*parsed);
}

}  // namespace qorin::sources
