// Reading the scene file's blocks through a load state, with positions for
// messages: every value read either succeeds or throws SceneFileError naming
// the file and where in it; blocks a reader does not know are skipped and
// reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/block_state.h"
#include "host/scene/vec_math.h"
#include "hostapi/io.h"

namespace umbrafold::host {

// A block search list: the idents and the end entry.
class BlockList {
public:
  BlockList(std::initializer_list<LWBlockIdent> idents);
  const LWBlockIdent *data() const { return idents_.data(); }

private:
  std::vector<LWBlockIdent> idents_;
};

// A place in the file: the byte offset, and in text form the line.
struct FilePosition {
  std::size_t offset = 0;
  int line = 0;
};

// What a block search does with the blocks and values it passes over.
enum class Passed {
  Warn,   // each is reported as a warning
  Ignore, // skipped without a word (they are another pass's business)
};

class LineIndex;

class BlockReader {
public:
  // bytes are the content state reads; source names the file in messages.
  BlockReader(LoadState &state, const std::vector<uint8_t> &bytes,
              std::string source, std::vector<std::string> &warnings);

  const LWLoadState *api() const { return state_.api(); }
  LoadState &state() { return state_; }
  bool text() const { return state_.mode() == IoMode::Text; }

  // Where reading stands (in text form, the next token: what a failed read
  // stopped at).
  FilePosition here() const;
  // "FILE: line N: what" or "FILE: byte N: what".
  std::string message(const std::string &what, FilePosition at) const;
  [[noreturn]] void fail(const std::string &what, FilePosition at) const;
  [[noreturn]] void fail(const std::string &what) const { fail(what, here()); }
  void warn(const std::string &what, FilePosition at);

  // Enters the first block of list at this level; its start, or nothing
  // (the search then stands answered already). What lies before it is
  // treated as passed says. Binary data that is not a sequence of whole
  // blocks is an error, or with corruptWarning a warning of that text.
  std::optional<FilePosition> enter(const BlockList &list, Passed passed,
                                    const char *corruptWarning = nullptr);
  // Ends the block entered last.
  void leave();
  // Calls body(id, start) for each block of list within the current block,
  // in file order, and ends each after its body.
  void forEachBlock(const BlockList &list, Passed passed,
                    const std::function<void(LWID, FilePosition)> &body);
  // The ID of the block entered last.
  LWID current() const;
  // True when content is left in the block entered last.
  bool contentLeft() const;
  // True when anything follows at the top level, after every block was
  // left.
  bool trailingContent() const;
  // Text form: the offset of the brace that closes the block entered last,
  // found from where reading stands.
  std::size_t textBlockClose() const;
  // Text form: the offset of the brace that opens the block entered last.
  std::size_t textBlockOpen() const;
  // Text form: where the first token at or after offset begins and ends.
  std::pair<std::size_t, std::size_t> tokenAt(std::size_t offset) const;
  // Text form: where the line holding offset ends (its newline, or the end
  // of the file).
  std::size_t lineEnd(std::size_t offset) const;
  // Text form: the blanks that start the line holding offset.
  std::string lineIndent(std::size_t offset) const;
  // Fails unless the block entered last holds no more content.
  void expectBlockEnd(const char *what) const;

  // Values; each fails with what in the message when the value is missing
  // or of another type. Numbers must be finite.
  int readInt(const char *what);
  unsigned readUnsigned(const char *what);
  double readNumber(const char *what);
  // A number in [min, max].
  double readNumberIn(const char *what, double min, double max);
  int readIntIn(const char *what, int min, int max);
  Vec3 readVec3(const char *what);
  std::string readString(const char *what);
  // The next value of a list of unknown length; false at the list's end.
  bool readNextInt(int &value);
  bool readNextFloat(float &value);

private:
  struct Entered {
    LWID id;
    std::size_t contentEnd; // binary: where the block's content ends
    std::size_t open;       // text: where its opening brace stands
  };

  // Reports what a search passed over in [from, to); the offset of data
  // that is not a whole block (binary), if any.
  std::optional<std::size_t> reportPassed(std::size_t from, std::size_t to,
                                          Passed passed,
                                          const BlockList &known);
  std::optional<std::size_t> reportPassedBinary(std::size_t from,
                                                std::size_t to, Passed passed);
  void reportPassedText(std::size_t from, std::size_t to, Passed passed,
                        const BlockList &known);
  FilePosition positionOf(std::size_t offset) const;

  LoadState &state_;
  const std::vector<uint8_t> &bytes_;
  std::string source_;
  std::vector<std::string> &warnings_;
  std::vector<Entered> entered_;
  std::shared_ptr<const LineIndex> lines_; // text form only
};

// " (did you mean "Name"?)" for the known block name closest to name, when
// one is close; empty otherwise.
std::string didYouMean(std::string_view name, const BlockList &known);
std::string didYouMean(std::string_view name,
                       const std::vector<std::string> &known);

// Checks the text form's braces and strings before reading: every block
// closes, no brace closes what was not opened, every string closes. Throws
// SceneFileError naming the line.
void checkTextStructure(const std::vector<uint8_t> &bytes,
                        const std::string &source);

} // namespace umbrafold::host
