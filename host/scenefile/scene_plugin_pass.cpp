// Loading, second pass: the plug-in instances and their stored data.
#include <string>

#include "host/host.h"
#include "host/scenefile/scene_blocks.h"
#include "host/scenefile/scene_passes.h"
#include "host/scenefile/scene_texture_block.h"

namespace umbrafold::host {
namespace {

namespace blk = sceneblocks;

// Each list names the blocks handled at one level: directly in the Scene block, inside a Surface
// block, and inside a plug-in's own block.
const BlockList kPluginParts{blk::kSurface, blk::kPixelFilter};
const BlockList kShaderList{blk::kShader};
const BlockList kInstanceParts{blk::kData, kTextureBlock};

// Every Shader block of every Surface block, and every PixelFilter block, in
// file order.
class PluginPass {
public:
  PluginPass(BlockReader &r, Scene &scene, PluginSet &plugins,
             const SceneLoadOptions &options,
             const std::filesystem::path &folder, SceneLoadReport &report)
      : r_(r), scene_(scene), plugins_(plugins), options_(options),
        folder_(folder), report_(report) {}

  void run() {
    // Taken before the loop enters any inner block, so the close found is that of the Scene block
    // itself.
    if (r_.text())
      report_.sceneClose = r_.textBlockClose();
    r_.forEachBlock(
        kPluginParts, Passed::Ignore, [&](LWID id, FilePosition at) {
          if (id == blk::kPixelFilter.id) {
            instance(PluginKind::PixelFilter, nullptr, at);
            return;
          }
          Surface *s = scene_.surface(r_.readString("Surface name"));
          if (!s) // the first pass made every surface
            r_.fail("surface missing", at);
          // Noted before the Shader blocks are entered. A surface with two Surface blocks gets two
          // entries, and rewriteShaderBlocks adds new shaders to the last one.
          if (r_.text())
            report_.surfaceBlocks.push_back({s->name, r_.textBlockClose()});
          r_.forEachBlock(kShaderList, Passed::Ignore,
                          [&](LWID, FilePosition shaderAt) {
                            instance(PluginKind::Shader, s, shaderAt);
                          });
        });
  }

private:
  // Reads the server name, creates the instance, then walks its inner blocks. The instance exists
  // before its Data block is looked for, so one without stored data simply stays as created.
  void instance(PluginKind kind, Surface *surface, FilePosition at) {
    const std::string server = r_.readString("plug-in server name");
    // The offset just after the server name, where a rewrite of the block's content starts.
    const std::size_t contentBegin = r_.state().offset();
    PluginInstance &made = create(kind, server, surface, at);
    const std::string corrupt = "stored data of plug-in \"" + server +
                                "\" is corrupt; it keeps its defaults";
    bool loaded = false;
    PluginBlockSpan span;
    std::vector<TextureBlock> textures; // put on after the stored data
    while (auto at = r_.enter(kInstanceParts, Passed::Warn, corrupt.c_str())) {
      if (r_.current() == kTextureBlock.id) {
        textures.push_back(readTextureBlock(r_, *at));
        // Makes a later rewrite replace just the Data block where it can, leaving the Texture
        // blocks as written.
        span.textures = true;
      } else {
        if (loaded) {
          r_.warn("a second Data block ignored", *at);
        } else {
          // Both ends are noted before load() lets the plug-in move the reader through the block.
          if (r_.text())
            span.data = std::pair{r_.textBlockOpen(), r_.textBlockClose()};
          load(made);
        }
        loaded = true;
      }
      r_.leave();
    }
    // Applied after the loop, so a Texture block standing before the Data block still comes after
    // the stored data.
    for (const TextureBlock &texture : textures)
      applyTexture(made, surface, texture);
    // The inner blocks have all been left by now, so open and close are those of the plug-in's own
    // block.
    if (r_.text()) {
      span.instance = &made;
      span.begin = contentBegin;
      span.end = r_.textBlockClose();
      span.open = r_.textBlockOpen();
      report_.pluginBlocks.push_back(span);
    }
  }

  // Relies on fail() not returning: the module is used right after the null check, and the last
  // path returns nothing. The surface must be non-null for a shader; a pixel filter passes null.
  PluginInstance &create(PluginKind kind, const std::string &server,
                         Surface *surface, FilePosition at) {
    const bool shader = kind == PluginKind::Shader;
    const char *what = shader ? "shader" : "pixel filter";
    const std::string className =
        shader ? "ShaderHandler" : "PixelFilterHandler";
    if (!options_.module)
      r_.fail(std::string("no plug-in module to make the ") + what + " \"" +
                  server + "\"",
              at);
    if (!options_.module->hasServer(className, server))
      r_.fail(std::string("unknown ") + what + " server \"" + server +
                  "\" (not in " + options_.module->path() + ")",
              at);
    GlobalFunc *global = options_.global ? options_.global : globalFunction();
    // A PluginError carries no file position, so it is turned into a reader failure at the
    // plug-in's block.
    try {
      return shader
                 ? plugins_.addShader(options_.module, server, *surface, global)
                 : plugins_.addPixelFilter(options_.module, server, global);
    } catch (const PluginError &e) {
      r_.fail(e.what(), at);
    }
  }

  // Hands the instance its Data block. Whatever it reads, the searches it
  // leaves unanswered are answered, so the file reads on as if it had read
  // the whole block.
  void load(PluginInstance &instance) {
    const FilePosition at = r_.here();
    LoadState &state = r_.state();
    // Searches minus ends gives the depth of open blocks. With 5 searches and 3 ends the depth is
    // 2; if the plug-in then begins two blocks and ends one, it is 7 - 4 = 3, and one endBlk call
    // below restores 2.
    const int open = state.blockSearches() - state.blockEnds();
    const LWError error = instance.load(*r_.api());
    const int stillOpen = state.blockSearches() - state.blockEnds();
    const std::string who = "plug-in \"" + instance.serverName() + "\"";
    // A lower depth means the plug-in closed a block that belongs to the file's own structure, so
    // loading stops instead of reading on from the wrong level.
    if (stillOpen < open)
      r_.fail(who + " ended blocks it did not begin", at);
    for (int i = open; i < stillOpen; ++i)
      r_.api()->endBlk(r_.api());
    if (stillOpen > open)
      r_.warn(who + " left blocks of its data open", at);
    // An error is only a warning: the instance stays in the scene and its textures are still
    // applied.
    if (error)
      r_.warn(who + " reported an error loading its data: " + error, at);
    // Collected right after this load, so the failures are reported under this plug-in's name.
    if (options_.images)
      for (const std::string &failure : options_.images->takeFailures())
        r_.warn(who + ": an image its data names is not loaded: " + failure,
                at);
    // Checked after the plug-in's leftover blocks are closed, so it concerns the Data block
    // itself.
    if (r_.contentLeft())
      r_.warn(who + " left part of its stored data unread", r_.here());
  }

  void applyTexture(const PluginInstance &instance, const Surface *surface,
                    const TextureBlock &texture) {
    // Looked up per texture, so a scene without Texture blocks loads with no active host.
    Host *host = Host::active();
    if (!host)
      r_.fail("no active host to give textures to", texture.at);
    applyTextureBlock(r_, *host, instance, surface, texture, options_.images,
                      folder_, r_.text() ? &report_.paths : nullptr);
  }

  // All held by reference, so the arguments must outlive the pass; readScenePlugins uses it as a
  // temporary within one call.
  BlockReader &r_;
  Scene &scene_;
  PluginSet &plugins_;
  const SceneLoadOptions &options_;
  const std::filesystem::path &folder_;
  SceneLoadReport &report_;
};

} // namespace

void readScenePlugins(BlockReader &r, Scene &scene, PluginSet &plugins,
                      const SceneLoadOptions &options,
                      const std::filesystem::path &folder,
                      SceneLoadReport &report) {
  PluginPass(r, scene, plugins, options, folder, report).run();
}

} // namespace umbrafold::host
