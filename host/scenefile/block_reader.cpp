/*
 * Walks a scene file's nested blocks through the load state and rescans the same bytes on the side
 * to say where things stand. enter moves the state by a search, reports what lay between the old
 * and new offsets, and pushes the block found on entered_; leave ends and pops it, so the two must
 * pair. The value readers take from the state's current offset and throw through fail, which adds
 * the source and the line or byte. checkTextStructure works on the bytes alone and belongs before
 * any text reading, since the brace scans count on balanced braces.
 */
#include "host/scenefile/block_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "host/io/big_endian.h"
#include "host/io/text_syntax.h"
#include "host/scenefile/scene_file.h"
#include "host/scenefile/scene_values.h"

namespace umbrafold::host {

// The 1-based line of any offset, from the offsets of the line breaks.
class LineIndex {
public:
  // Offsets are collected in ascending order, which the binary search in lineOf needs.
  explicit LineIndex(const std::vector<uint8_t> &bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\n')
        breaks_.push_back(i);
  }
  int lineOf(std::size_t offset) const {
    auto below = std::lower_bound(breaks_.begin(), breaks_.end(), offset);
    return 1 + static_cast<int>(below - breaks_.begin());
  }

private:
  std::vector<std::size_t> breaks_;
};

namespace {

using text::Token;
using text::TokenKind;

constexpr std::size_t kHeaderSize = 8; // binary block: ID and length
constexpr int kMaxText = 4096;         // longest name or path, terminator in

bool isName(const Token &t) {
  return t.kind == TokenKind::Word || t.kind == TokenKind::String;
}

// A binary block ID as its four letters, or in hex when they are not all
// printable.
std::string idText(LWID id) {
  std::string letters;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((id >> shift) & 0xff);
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. Either way the whole ID is shown in hex.
    if (c < 0x20 || c > 0x7e) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
      return hex;
    }
    letters.push_back(c);
  }
  return "'" + letters + "'";
}

} // namespace

BlockList::BlockList(std::initializer_list<LWBlockIdent> idents)
    : idents_(idents) {
  // The end entry: its null token stops didYouMean's walk over the list, which gets no length.
  idents_.push_back({0, nullptr});
}

BlockReader::BlockReader(LoadState &state, const std::vector<uint8_t> &bytes,
                         std::string source, std::vector<std::string> &warnings)
    : state_(state), bytes_(bytes), source_(std::move(source)),
      warnings_(warnings) {
  if (text())
    lines_ = std::make_shared<const LineIndex>(bytes_);
}

FilePosition BlockReader::positionOf(std::size_t offset) const {
  return {offset, lines_ ? lines_->lineOf(offset) : 0};
}

// In text form, the next token's place: what a failed read stopped at.
FilePosition BlockReader::here() const {
  if (!text())
    return positionOf(state_.offset());
  // Scanning works on the bytes and leaves the state where it is, so asking for the position
  // consumes nothing.
  return positionOf(text::scanToken(bytes_, state_.offset()).begin);
}

std::string BlockReader::message(const std::string &what,
                                 FilePosition at) const {
  const std::string where = text() ? "line " + std::to_string(at.line)
                                   : "byte " + std::to_string(at.offset);
  return source_ + ": " + where + ": " + what;
}

void BlockReader::fail(const std::string &what, FilePosition at) const {
  throw SceneFileError(message(what, at));
}

void BlockReader::warn(const std::string &what, FilePosition at) {
  warnings_.push_back(message(what, at));
}

std::optional<FilePosition> BlockReader::enter(const BlockList &list,
                                               Passed passed,
                                               const char *corruptWarning) {
  // Must be taken before findBlk, which moves the state: the range from here to the new offset is
  // what the search passed over.
  const std::size_t from = state_.offset();
  const LWID id = api()->findBlk(api(), list.data());
  if (id == 0) {
    auto corrupt = reportPassed(from, state_.offset(), passed, list);
    // The failed search is ended here, so a caller that got nothing must not call leave: that
    // would end the block around it. The passed range is read from the state before this call.
    api()->endBlk(api());
    if (corrupt && !corruptWarning)
      fail("corrupt block data", positionOf(*corrupt));
    if (corrupt)
      warn(corruptWarning, positionOf(*corrupt));
    return std::nullopt;
  }
  const std::size_t content = state_.offset();
  if (text()) {
    reportPassed(from, content, passed, list);
    // Only blanks stand between the brace and the block's name.
    std::size_t open = content - 1;
    // Walks back over the name to the brace. For "{ Light" at offset 0 the content starts at 7,
    // and the walk goes from 6 down to 0.
    while (open > 0 && bytes_[open] != '{')
      --open;
    entered_.push_back({id, 0, open});
    // The name token ends just before the content: its line is the block's.
    return positionOf(content - 1);
  }
  // The header ends where the content starts, with the length in its last four bytes. With content
  // at 20 the block starts at 12 and the length sits at 16 to 19; a length of 30 puts contentEnd
  // at 50.
  const std::size_t start = content - kHeaderSize;
  reportPassed(from, start, passed, list);
  const std::size_t length = loadBigEndian(bytes_.data() + content - 4, 4);
  entered_.push_back({id, content + length, start});
  return positionOf(start);
}

void BlockReader::leave() {
  // Ends the block in the state and drops it from entered_ together, so that current and
  // contentLeft describe the enclosing block again.
  api()->endBlk(api());
  if (!entered_.empty())
    entered_.pop_back();
}

void BlockReader::forEachBlock(
    const BlockList &list, Passed passed,
    const std::function<void(LWID, FilePosition)> &body) {
  while (auto start = enter(list, passed)) {
    // body must leave whatever blocks it enters itself; otherwise the leave below would end an
    // inner block and the next search would run at the wrong level.
    body(current(), *start);
    leave();
  }
}

LWID BlockReader::current() const {
  return entered_.empty() ? 0 : entered_.back().id;
}

bool BlockReader::contentLeft() const {
  if (text()) {
    const Token t = text::scanToken(bytes_, state_.offset());
    // Only a closing brace or the file's end counts as no content; a nested block's opening brace
    // counts as content.
    return t.kind != TokenKind::Close && t.kind != TokenKind::End;
  }
  return !entered_.empty() && state_.offset() < entered_.back().contentEnd;
}

bool BlockReader::trailingContent() const {
  if (text())
    return text::scanToken(bytes_, state_.offset()).kind != TokenKind::End;
  return state_.offset() < bytes_.size();
}

std::size_t BlockReader::textBlockClose() const {
  int depth = 0;
  for (std::size_t pos = state_.offset();;) {
    const Token t = text::scanToken(bytes_, pos);
    if (t.kind == TokenKind::End || t.kind == TokenKind::Error)
      return t.begin; // cannot happen: the braces were checked before
    // Compares before decrementing. From inside a block followed by "{ a } }", the open makes
    // depth 1, the first close sees 1 and lowers it to 0, and the second sees 0 and is the one
    // returned.
    if (t.kind == TokenKind::Close && depth-- == 0)
      return t.begin;
    depth += t.kind == TokenKind::Open ? 1 : 0;
    pos = t.end;
  }
}

std::size_t BlockReader::textBlockOpen() const {
  return entered_.empty() ? 0 : entered_.back().open;
}

std::pair<std::size_t, std::size_t>
BlockReader::tokenAt(std::size_t offset) const {
  const Token t = text::scanToken(bytes_, offset);
  return {t.begin, t.end};
}

std::size_t BlockReader::lineEnd(std::size_t offset) const {
  // An offset past the end is clamped, and the result is then the size of the file.
  std::size_t end = std::min(offset, bytes_.size());
  while (end < bytes_.size() && bytes_[end] != '\n')
    ++end;
  return end;
}

std::string BlockReader::lineIndent(std::size_t offset) const {
  std::size_t start = std::min(offset, bytes_.size());
  while (start > 0 && bytes_[start - 1] != '\n')
    --start;
  std::size_t end = start;
  while (end < bytes_.size() && (bytes_[end] == ' ' || bytes_[end] == '\t'))
    ++end;
  return {bytes_.begin() + start, bytes_.begin() + end};
}

void BlockReader::expectBlockEnd(const char *what) const {
  if (contentLeft())
    fail(std::string("unexpected value in ") + what);
}

std::optional<std::size_t> BlockReader::reportPassed(std::size_t from,
                                                     std::size_t to,
                                                     Passed passed,
                                                     const BlockList &known) {
  // An empty range means the block followed directly, with nothing to report.
  if (to <= from)
    return std::nullopt;
  if (!text())
    return reportPassedBinary(from, to, passed);
  // Text never yields a corrupt offset; that result is for binary ranges.
  reportPassedText(from, to, passed, known);
  return std::nullopt;
}

std::optional<std::size_t> BlockReader::reportPassedBinary(std::size_t from,
                                                           std::size_t to,
                                                           Passed passed) {
  std::size_t pos = from;
  while (to - pos >= kHeaderSize) {
    const LWID id = loadBigEndian(bytes_.data() + pos, 4);
    const std::size_t length = loadBigEndian(bytes_.data() + pos + 4, 4);
    // Compared with the room left after the header, rather than by adding to pos, so a huge length
    // cannot overflow. It also keeps pos from passing to, on which the unsigned subtraction in the
    // loop condition relies.
    if (length > to - pos - kHeaderSize)
      return pos;
    if (passed == Passed::Warn)
      warn("unknown block " + idText(id) + " skipped", positionOf(pos));
    pos += kHeaderSize + length;
  }
  // One to seven bytes are left over, too few for a header. In a range of 20 bytes, a first block
  // of length 4 ends at 12; the 8 left can hold just a block of length 0.
  if (pos != to)
    return pos;
  return std::nullopt;
}

namespace {

// How many single-letter edits turn a into b, letter case ignored.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // A single row of the edit-distance table: after round i, row[j] is the distance from the first
  // i letters of a to the first j of b. It starts as the cost of building b's prefixes from
  // nothing.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous round's value for j - 1, which writing row[j - 1] has just overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The casts matter because tolower is undefined for negative values other than EOF.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      const std::size_t next =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

} // namespace

std::string didYouMean(std::string_view name,
                       const std::vector<std::string> &known) {
  std::string best;
  // One above the largest distance accepted, because the test below is strict. Names of up to 8
  // letters allow 2 edits, a name of 9 allows 3. Among equally close candidates the first wins.
  std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 3) + 1;
  for (const std::string &candidate : known) {
    const std::size_t d = editDistance(name, candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best.empty() ? "" : " (did you mean \"" + best + "\"?)";
}

std::string didYouMean(std::string_view name, const BlockList &known) {
  std::vector<std::string> tokens;
  for (const LWBlockIdent *i = known.data(); i->token; ++i)
    tokens.emplace_back(i->token);
  return didYouMean(name, tokens);
}

// Blocks that close within the range are reported by name; a block still
// open at its end is the one the search entered. Loose values are reported
// once per range.
void BlockReader::reportPassedText(std::size_t from, std::size_t to,
                                   Passed passed, const BlockList &known) {
  if (passed == Passed::Ignore)
    return;
  int level = 0;
  std::string name;
  std::size_t openedAt = 0;
  std::size_t firstValue = 0;
  int values = 0;
  for (std::size_t pos = from;;) {
    const Token t = text::scanToken(bytes_, pos);
    if (t.begin >= to || t.kind == TokenKind::End || t.kind == TokenKind::Error)
      break;
    pos = t.end;
    // Names inside a skipped block match no branch here, so its contents are not counted as loose
    // values.
    if (isName(t) && level == 0) {
      if (values++ == 0)
        firstValue = t.begin;
    } else if (t.kind == TokenKind::Open) {
      if (level++ == 0) {
        openedAt = t.begin;
        const Token n = text::scanToken(bytes_, pos);
        // When the token after the brace is no name, pos stays before it, so that a nested brace
        // is still counted in the next round.
        name = isName(n) && n.begin < to ? text::tokenText(bytes_, n) : "";
        if (isName(n) && n.begin < to)
          pos = n.end;
      }
    } else if (t.kind == TokenKind::Close) {
      if (--level == 0)
        warn("unknown block \"" + name + "\" skipped" + didYouMean(name, known),
             positionOf(openedAt));
      // A close with no open in this range belongs to the enclosing block, so nothing after it is
      // of this level.
      if (level < 0)
        break;
    }
  }
  if (values > 0)
    warn(std::to_string(values) + " unexpected value(s) skipped",
         positionOf(firstValue));
}

int BlockReader::readInt(const char *what) {
  int32_t value = 0;
  if (api()->readI4(api(), &value, 1) != 1)
    fail(std::string(what) + ": expected an integer");
  return value;
}

int BlockReader::readIntIn(const char *what, int min, int max) {
  // Taken before reading, since a successful read moves past the value and the message would point
  // at the next one.
  const FilePosition at = here();
  const int value = readInt(what);
  if (value < min || value > max)
    fail(std::string(what) + ": " + std::to_string(value) + " is not in " +
             std::to_string(min) + ".." + std::to_string(max),
         at);
  return value;
}

unsigned BlockReader::readUnsigned(const char *what) {
  uint32_t value = 0;
  if (api()->readU4(api(), &value, 1) != 1)
    fail(std::string(what) + ": expected an unsigned integer");
  return value;
}

double BlockReader::readNumber(const char *what) {
  const FilePosition at = here();
  double value = 0;
  // Qualified because the member of the same name hides the namespace's function.
  if (!host::readNumber(api(), value))
    fail(std::string(what) + ": expected a number", at);
  // Rejecting NaN here is also what makes readNumberIn's range test work: a NaN would pass both of
  // its comparisons.
  if (!std::isfinite(value))
    fail(std::string(what) + ": the number is not finite", at);
  return value;
}

double BlockReader::readNumberIn(const char *what, double min, double max) {
  const FilePosition at = here();
  const double value = readNumber(what);
  if (value < min || value > max)
    fail(std::string(what) + ": " + std::to_string(value) + " is out of range",
         at);
  return value;
}

Vec3 BlockReader::readVec3(const char *what) {
  Vec3 v;
  v.x = readNumber(what);
  v.y = readNumber(what);
  v.z = readNumber(what);
  return v;
}

std::string BlockReader::readString(const char *what) {
  std::string buffer(kMaxText, '\0');
  const int stored = api()->readStr(api(), buffer.data(), kMaxText);
  if (stored <= 0)
    fail(std::string(what) + ": expected a text in quotes");
  // stored counts the terminator, which the resize below drops. A count of 4095 is the largest
  // accepted, so a text has at most 4094 characters.
  if (stored >= kMaxText)
    fail(std::string(what) + ": text too long");
  buffer.resize(static_cast<std::size_t>(stored) - 1);
  return buffer;
}

bool BlockReader::readNextInt(int &value) {
  int32_t v = 0;
  // False does not tell the list's end from a value of another type; expectBlockEnd afterwards
  // fails if something is left. value is unchanged on false.
  if (api()->readI4(api(), &v, 1) != 1)
    return false;
  value = v;
  return true;
}

bool BlockReader::readNextFloat(float &value) {
  return api()->readFP(api(), &value, 1) == 1;
}

namespace {

// The column of the token at `at` when only blanks stand before it on its
// line; -1 when it follows something else there.
int lineStartColumn(const std::vector<uint8_t> &bytes, std::size_t at) {
  std::size_t start = at;
  while (start > 0 && bytes[start - 1] != '\n')
    --start;
  for (std::size_t i = start; i < at; ++i)
    if (bytes[i] != ' ' && bytes[i] != '\t')
      return -1;
  // A column counted in bytes from 0, a tab counting as one.
  return int(at - start);
}

} // namespace

void checkTextStructure(const std::vector<uint8_t> &bytes,
                        const std::string &source) {
  struct Open {
    std::string name;
    int line;
    int column; // -1 when it does not begin its line
  };
  std::vector<Open> open;
  // Blocks that a later block, opened inside them, is indented no deeper
  // than, each with that later block and how deep it lies: where a "}" was
  // likely forgotten. One that the file's end finds closed (by a brace meant
  // for a block around it) is the one; of several, the most deeply nested,
  // then the first, so that a file that does not indent its top level
  // still points at the right one.
  struct LeftOpen {
    Open block, next;
    // Number of blocks open at that moment, block itself included.
    std::size_t depth;
  };
  std::vector<LeftOpen> suspects;
  const LineIndex lines(bytes);
  auto fail = [&](std::size_t at, const std::string &what) {
    throw SceneFileError(source + ": line " + std::to_string(lines.lineOf(at)) +
                         ": " + what);
  };
  for (std::size_t pos = 0;;) {
    const Token t = text::scanToken(bytes, pos);
    pos = t.end;
    switch (t.kind) {
    case TokenKind::End:
      if (!open.empty()) {
        const LeftOpen *found = nullptr;
        for (const LeftOpen &s : suspects) {
          const bool stillOpen =
              std::any_of(open.begin(), open.end(), [&](const Open &o) {
                // Line and column identify a block here: suspects have a column of 0 or more, and
                // only one block can begin a given line.
                return o.line == s.block.line && o.column == s.block.column;
              });
          // The strict comparison keeps the first suspect among those equally deep.
          if (!stillOpen && (!found || s.depth > found->depth))
            found = &s;
        }
        if (found)
          throw SceneFileError(
              source + ": line " + std::to_string(found->block.line) +
              ": block \"" + found->block.name +
              "\" is not closed: a \"}\" is missing before line " +
              std::to_string(found->next.line) + ", where block \"" +
              found->next.name +
              "\" starts no deeper than it (the file ends inside block \"" +
              open.back().name + "\" of line " +
              std::to_string(open.back().line) + ")");
      }
      // No indentation gave a hint, so the message names the innermost block still open.
      if (!open.empty())
        fail(t.begin, "the file ends inside block \"" + open.back().name +
                          "\" of line " + std::to_string(open.back().line) +
                          " (truncated?)");
      return;
    case TokenKind::Error:
      fail(t.begin, "a text in quotes does not close on its line");
      return;
    case TokenKind::Open: {
      // Only looks ahead: pos stays after the brace, and the name passes through the default case
      // in the next round.
      const Token n = text::scanToken(bytes, pos);
      const Open block{isName(n) ? text::tokenText(bytes, n) : std::string(),
                       lines.lineOf(t.begin), lineStartColumn(bytes, t.begin)};
      if (!open.empty() && block.column >= 0 &&
          open.back().column >= block.column && open.back().line < block.line)
        suspects.push_back({open.back(), block, open.size()});
      open.push_back(block);
      break;
    }
    case TokenKind::Close:
      if (open.empty())
        fail(t.begin, "\"}\" closes no block");
      open.pop_back();
      break;
    default:
      break;
    }
  }
}

} // namespace umbrafold::host
