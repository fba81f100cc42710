// Rewriting the stored data of plug-in instances inside a text scene file,
// so that a hand-written file keeps its layout, its primitives and its
// comments when only plug-in settings change.
#include <algorithm>
#include <string>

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

} // namespace

std::vector<uint8_t>
rewritePluginData(const std::vector<uint8_t> &original,
                  const SceneLoadReport &report,
                  std::span<PluginInstance *const> changed) {
  if (report.mode != IoMode::Text)
    throw SceneFileError("only a text scene file can be rewritten in place");
  std::vector<std::pair<const PluginBlockSpan *, PluginInstance *>> edits;
  for (PluginInstance *instance : changed) {
    auto span = std::find_if(
        report.pluginBlocks.begin(), report.pluginBlocks.end(),
        [&](const PluginBlockSpan &b) { return b.instance == instance; });
    if (span == report.pluginBlocks.end() || span->end > original.size() ||
        span->begin > span->end)
      throw SceneFileError("plug-in \"" + instance->serverName() +
                           "\" does not come from this scene file");
    edits.emplace_back(&*span, instance);
  }
  std::sort(edits.begin(), edits.end(), [](const auto &a, const auto &b) {
    return a.first->begin < b.first->begin;
  });

  std::vector<uint8_t> out;
  size_t copied = 0;
  for (const auto &[span, instance] : edits) {
    if (span->begin < copied)
      continue; // the same instance twice
    out.insert(out.end(), original.begin() + copied,
               original.begin() + span->begin);
    const std::string blockIndent = indentOfLine(original, span->begin);
    const std::string text =
        "\n" + dataBlockText(*instance, blockIndent + "  ") + blockIndent;
    out.insert(out.end(), text.begin(), text.end());
    copied = span->end;
  }
  out.insert(out.end(), original.begin() + copied, original.end());
  return out;
}

} // namespace umbrafold::host
