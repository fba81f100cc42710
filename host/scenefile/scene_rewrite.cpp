// Rewriting the stored data of plug-in instances inside a text scene file,
// so that a hand-written file keeps its layout, its primitives and its
// comments when only plug-in settings change.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/text_syntax.h"
#include "host/scenefile/plugin_data_block.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

// The blanks that start the line holding offset.
std::string indentOfLine(const std::vector<uint8_t> &bytes, size_t offset) {
  size_t start = std::min(offset, bytes.size());
  while (start > 0 && bytes[start - 1] != '\n')
    --start;
  size_t end = start;
  while (end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '\t'))
    ++end;
  return {bytes.begin() + start, bytes.begin() + end};
}

// The instance's Data block in text form, every line indented.
std::string dataBlockText(PluginInstance &instance, const std::string &indent) {
  SaveState out(IoMode::Text);
  writePluginDataBlock(out, instance);
  const std::vector<uint8_t> &bytes = out.bytes();
  std::string text;
  bool lineStart = true;
  for (uint8_t c : bytes) {
    if (lineStart && c != '\n')
      text += indent;
    text += static_cast<char>(c);
    lineStart = c == '\n';
  }
  if (!lineStart)
    text += '\n';
  return text;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos;
       start = nl + 1)
    lines.emplace_back(text.substr(start, nl - start));
  lines.emplace_back(text.substr(start));
  return lines;
}

// Where a line's comment starts (a '#' at a token's start, outside a
// string); npos for none.
size_t commentStart(std::string_view line) {
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '#' &&
               (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The comments of a block's old text, placed by the lines of content
// before them.
struct BlockComments {
  // Whole comment lines, each before content line `before`.
  std::vector<std::pair<size_t, std::string>> lines;
  // Comments after content, by content line: the column and the text.
  std::vector<std::pair<size_t, std::string>> trailing;
  std::vector<size_t> trailingColumn;
};

BlockComments commentsOf(const std::vector<std::string> &oldLines) {
  BlockComments c;
  size_t content = 0;
  for (size_t i = 1; i < oldLines.size(); ++i) { // line 0: the name's line
    const std::string &line = oldLines[i];
    const size_t hash = commentStart(line);
    const std::string_view before = std::string_view(line).substr(
        0, hash == std::string::npos ? line.size() : hash);
    if (blank(before)) {
      if (hash != std::string::npos)
        c.lines.emplace_back(content, line);
      continue;
    }
    if (hash != std::string::npos) {
      c.trailing.emplace_back(content, line.substr(hash));
      c.trailingColumn.push_back(hash);
    }
    ++content;
  }
  return c;
}

// The new block text with the old text's comments put back: comment lines
// before the content line they stood before, trailing comments on the
// content line they followed (content lines counted from the block's
// start), and whatever follows the server name on its line.
std::string keepComments(std::string_view oldText, std::string_view newText) {
  const std::vector<std::string> oldLines = splitLines(oldText);
  const std::vector<std::string> newLines = splitLines(newText);
  const BlockComments comments = commentsOf(oldLines);
  std::string out = oldLines[0];
  if (blank(out))
    out.clear();
  size_t content = 0;
  size_t nextLine = 0, nextTrailing = 0;
  auto commentLinesUpTo = [&](size_t limit) {
    for (; nextLine < comments.lines.size() &&
           comments.lines[nextLine].first <= limit;
         ++nextLine)
      out += "\n" + comments.lines[nextLine].second;
  };
  for (size_t i = 1; i < newLines.size(); ++i) {
    std::string line = newLines[i];
    const bool last = i + 1 == newLines.size();
    if (last) // the closing brace's indent: every comment left comes first
      commentLinesUpTo(SIZE_MAX);
    if (!blank(line)) {
      commentLinesUpTo(content);
      if (nextTrailing < comments.trailing.size() &&
          comments.trailing[nextTrailing].first == content) {
        const size_t column = comments.trailingColumn[nextTrailing];
        line +=
            std::string(line.size() < column ? column - line.size() : 2, ' ') +
            comments.trailing[nextTrailing].second;
        ++nextTrailing;
      }
      ++content;
    }
    out += "\n" + line;
  }
  // Trailing comments of lines the new text no longer has.
  const size_t close = out.rfind('\n') + 1; // npos + 1: the start
  const std::string indent = out.substr(close) + "  ";
  std::string lost;
  for (; nextTrailing < comments.trailing.size(); ++nextTrailing)
    lost += indent + comments.trailing[nextTrailing].second + "\n";
  out.insert(close, lost);
  return out;
}

struct Edit {
  size_t begin, end; // the old text replaced
  std::string text;
};

std::string_view textOf(const std::vector<uint8_t> &bytes, size_t begin,
                        size_t end) {
  return {reinterpret_cast<const char *>(bytes.data()) + begin, end - begin};
}

} // namespace

namespace {

// The file with edits made, the report's ID blocks inserted and, with
// folder, its paths made to fit there.
std::vector<uint8_t> withEdits(const std::vector<uint8_t> &original,
                               const SceneLoadReport &report,
                               std::vector<Edit> edits,
                               const std::filesystem::path &folder) {
  if (!folder.empty())
    for (const PathReference &path : report.paths) {
      std::string quoted;
      text::appendQuoted(quoted, storedPath(path.file, folder));
      edits.push_back({path.begin, path.end, quoted});
    }
  for (const TextInsertion &insertion : report.idInsertions)
    if (insertion.offset <= original.size())
      edits.push_back({insertion.offset, insertion.offset, insertion.text});
  std::stable_sort(
      edits.begin(), edits.end(),
      [](const Edit &a, const Edit &b) { return a.begin < b.begin; });

  std::vector<uint8_t> out;
  size_t copied = 0;
  for (const Edit &edit : edits) {
    if (edit.begin < copied)
      continue; // inside a block already replaced
    out.insert(out.end(), original.begin() + copied,
               original.begin() + edit.begin);
    out.insert(out.end(), edit.text.begin(), edit.text.end());
    copied = edit.end;
  }
  out.insert(out.end(), original.begin() + copied, original.end());
  return out;
}

void requireText(const SceneLoadReport &report) {
  if (report.mode != IoMode::Text)
    throw SceneFileError("only a text scene file can be rewritten in place");
}

const PluginBlockSpan &blockOf(const std::vector<uint8_t> &original,
                               const SceneLoadReport &report,
                               const PluginInstance *instance,
                               const std::string &server) {
  auto span = std::find_if(
      report.pluginBlocks.begin(), report.pluginBlocks.end(),
      [&](const PluginBlockSpan &b) { return b.instance == instance; });
  if (span == report.pluginBlocks.end() || span->end >= original.size() ||
      span->begin > span->end || span->open >= span->begin)
    throw SceneFileError("plug-in \"" + server +
                         "\" does not come from this scene file");
  return *span;
}

// A Shader block for the instance, each line indented.
std::string shaderBlockText(PluginInstance &instance,
                            const std::string &indent) {
  std::string text = indent + "{ Shader ";
  text::appendQuoted(text, instance.serverName());
  return text + "\n" + dataBlockText(instance, indent + "  ") + indent + "}\n";
}

// Inserts whole lines (each indented one step more than the block) before
// the brace at close that ends a block: on the brace's line when nothing
// else stands before it, else on lines of their own after what does.
Edit insertBeforeClose(
    const std::vector<uint8_t> &original, size_t close,
    const std::function<std::string(const std::string &)> &linesIndented) {
  size_t lineStart = close;
  while (lineStart > 0 && original[lineStart - 1] != '\n')
    --lineStart;
  const std::string indent = indentOfLine(original, close);
  if (lineStart + indent.size() == close)
    return {lineStart, lineStart, linesIndented(indent + "  ")};
  size_t contentEnd = close; // blanks before the brace go
  while (original[contentEnd - 1] == ' ' || original[contentEnd - 1] == '\t')
    --contentEnd;
  return {contentEnd, close, "\n" + linesIndented(indent + "  ") + indent};
}

// The span that removing [open, close] takes out: its whole lines when
// only blanks share them.
Edit removal(const std::vector<uint8_t> &original, size_t open, size_t close) {
  size_t begin = open, end = close + 1;
  while (begin > 0 &&
         (original[begin - 1] == ' ' || original[begin - 1] == '\t'))
    --begin;
  size_t after = end;
  while (after < original.size() &&
         (original[after] == ' ' || original[after] == '\t' ||
          original[after] == '\r'))
    ++after;
  const bool lineAlone = (begin == 0 || original[begin - 1] == '\n') &&
                         (after == original.size() || original[after] == '\n');
  if (lineAlone)
    return {begin, std::min(after + 1, original.size()), ""};
  return {open, close + 1, ""};
}

// The instance's whole content written afresh: its Data block, comments
// kept.
Edit contentEdit(const std::vector<uint8_t> &original,
                 const PluginBlockSpan &span, PluginInstance &instance) {
  const std::string blockIndent = indentOfLine(original, span.begin);
  const std::string fresh =
      "\n" + dataBlockText(instance, blockIndent + "  ") + blockIndent;
  return {span.begin, span.end,
          keepComments(textOf(original, span.begin, span.end), fresh)};
}

// Only the instance's Data block written afresh (added after the server
// name when it has none), so that its Texture blocks stay as written, with
// their comments and paths. A Data block that shares its lines with other
// content is rewritten with the whole content.
Edit dataEdit(const std::vector<uint8_t> &original, const PluginBlockSpan &span,
              PluginInstance &instance) {
  if (!span.data) {
    std::string fresh =
        "\n" +
        dataBlockText(instance, indentOfLine(original, span.begin) + "  ");
    fresh.pop_back(); // the content after it starts with its own line break
    return {span.begin, span.begin, fresh};
  }
  const auto [open, close] = *span.data;
  size_t lineBreak = open; // the line break before the Data block's line
  while (lineBreak > 0 &&
         (original[lineBreak - 1] == ' ' || original[lineBreak - 1] == '\t'))
    --lineBreak;
  size_t lineEnd = close + 1; // the end of the closing brace's line
  while (lineEnd < original.size() && original[lineEnd] != '\n')
    ++lineEnd;
  const std::string_view after = textOf(original, close + 1, lineEnd);
  const size_t comment = commentStart(after);
  if (lineBreak == 0 || original[lineBreak - 1] != '\n' ||
      !blank(after.substr(0, comment)))
    return contentEdit(original, span, instance);
  --lineBreak;
  std::string fresh =
      "\n" + dataBlockText(instance, indentOfLine(original, open));
  fresh.pop_back();
  return {lineBreak, lineEnd,
          keepComments(textOf(original, lineBreak, lineEnd), fresh)};
}

} // namespace

std::vector<uint8_t> rewritePluginData(const std::vector<uint8_t> &original,
                                       const SceneLoadReport &report,
                                       std::span<PluginInstance *const> changed,
                                       const std::filesystem::path &folder) {
  requireText(report);
  std::vector<Edit> edits;
  for (PluginInstance *instance : changed) {
    const PluginBlockSpan &span =
        blockOf(original, report, instance, instance->serverName());
    if (std::any_of(edits.begin(), edits.end(),
                    [&](const Edit &e) { return e.begin == span.begin; }))
      continue; // the same instance twice
    edits.push_back(span.textures ? dataEdit(original, span, *instance)
                                  : contentEdit(original, span, *instance));
  }
  return withEdits(original, report, std::move(edits), folder);
}

std::vector<uint8_t>
rewriteShaderBlocks(const std::vector<uint8_t> &original,
                    const SceneLoadReport &report,
                    std::span<const AddedShader> added,
                    std::span<const PluginInstance *const> removed,
                    const std::filesystem::path &folder) {
  requireText(report);
  std::vector<Edit> edits;
  for (const PluginInstance *instance : removed) {
    const PluginBlockSpan &span =
        blockOf(original, report, instance, "removed shader");
    edits.push_back(removal(original, span.open, span.end));
  }
  for (const AddedShader &a : added) {
    auto last = std::find_if(
        report.surfaceBlocks.rbegin(), report.surfaceBlocks.rend(),
        [&](const SurfaceBlockEnd &b) { return b.surface == a.surface; });
    PluginInstance &instance = *a.instance;
    if (last != report.surfaceBlocks.rend()) {
      edits.push_back(
          insertBeforeClose(original, last->close, [&](const std::string &in) {
            return shaderBlockText(instance, in);
          }));
      continue;
    }
    if (report.sceneClose >= original.size())
      throw SceneFileError("no Scene block to add surface \"" + a.surface +
                           "\" to");
    edits.push_back(insertBeforeClose(
        original, report.sceneClose, [&](const std::string &in) {
          std::string text = in + "{ Surface ";
          text::appendQuoted(text, a.surface);
          return text + "\n" + shaderBlockText(instance, in + "  ") + in +
                 "}\n";
        }));
  }
  return withEdits(original, report, std::move(edits), folder);
}

} // namespace umbrafold::host
