// The fuzz entries of the readers of what a user types: panel action
// scripts played on the module's panels, and command words (Layout
// commands and the command line's KEY=VALUE settings).
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets/fuzz_stage.h"
#include "fuzz/targets/fuzz_targets.h"
#include "host/panels/instance_panels.h"
#include "host/panels/panel_script.h"
#include "host/plugins/layout_commands.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::fuzz {

using namespace umbrafold::host;

namespace {

// Lines beyond this many are left unread: a script or command list of a
// few dozen lines reaches whatever a longer one does.
constexpr size_t kMaxLines = 64;

std::vector<std::string_view> linesOf(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < kMaxLines) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What the instance saves must load into another instance of its server
// and be saved the same again.
void requireStableSave(StageHost &stage, int server, PluginInstance &instance) {
  const std::vector<uint8_t> stored = saveOf(instance);
  PluginInstance &again = addInstance(stage, server);
  LoadState in(IoMode::Binary, stored);
  again.load(*in.api());
  if (saveOf(again) != stored)
    broken("what a panel stored loads into another save");
  removeInstance(stage, server);
}

// Words as a command holds them again: each in quotes, with a backslash
// before each quote and backslash in it.
std::string quotedWords(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) {
    text += text.empty() ? "\"" : " \"";
    for (char c : word) {
      if (c == '"' || c == '\\')
        text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::vector<size_t> shaderCounts(StageHost &stage) {
  std::vector<size_t> counts;
  for (const Surface &surface : stage.host.scene().surfaces())
    counts.push_back(stage.plugins.shadersOf(surface).size());
  return counts;
}

} // namespace

int panelActions(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const int server = data[0] % kServers;
  PanelScript script;
  for (std::string_view line : linesOf(data + 1, size - 1)) {
    const bool evenGreyedOut = !line.empty() && line[0] == '!';
    try {
      script.push_back(parsePanelAction(line.substr(evenGreyedOut ? 1 : 0)));
      script.back().evenGreyedOut = evenGreyedOut;
    } catch (const PanelScriptError &) {
    }
  }
  StageHost stage;
  PluginInstance &instance = addInstance(stage, server);
  try {
    (void)openInstancePanel(stage.host, instance, script);
  } catch (const PanelScriptError &) {
  }
  listSettings(stage.host, stage.plugins);
  requireStableSave(stage, server, instance);
  return 0;
}

int commandWords(const uint8_t *data, size_t size) {
  StageHost stage;
  for (int filter = 1; filter < kServers; ++filter)
    addInstance(stage, filter); // for the filters' and lights' settings
  LayoutCommands commands(stage.host, stage.plugins, module());
  for (std::string_view line : linesOf(data, size)) {
    if (const auto words = readCommandWords(line)) {
      if (readCommandWords(quotedWords(*words)) != words)
        broken("command words quoted again read as other words");
    }
    const std::vector<size_t> before = shaderCounts(stage);
    if (!commands.run(line) && shaderCounts(stage) != before)
      broken("a refused Layout command changed the scene's shaders");
    if (line.find('=') != std::string_view::npos) {
      try {
        SceneSettings(stage.host, stage.plugins).set(line);
      } catch (const SettingError &) {
      }
    }
  }
  listSettings(stage.host, stage.plugins);
  // The scene as the commands left it loads again.
  requireLoadsAgain(savedScene(stage, IoMode::Text));
  return 0;
}

} // namespace umbrafold::fuzz
