// Instances of the built module's servers, and its Render filter through a
// full render.
#include <algorithm>

#include <gtest/gtest.h>

#include "host/plugins/plugin_set.h"
#include "host/plugins/renderer.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

// A small lit scene in which both objects share the surface "Grey". plugins is declared last and
// so destroyed first, while the module and the host it works with still exist.
class ModulePlugins : public ::testing::Test {
protected:
  ModulePlugins() {
    host.activate();
    testing::prepareView(host.scene(), 12, 9);
    testing::addWall(host.scene(), "Wall", 6, 20, "Grey");
    testing::addFloor(host.scene(), "Box", {0, 0, 4}, 0.5, "Grey");
    host.scene().addLight("Lamp").motion.setKey({.position = {2, 3, 1}});
  }
  Host host;
  std::shared_ptr<const ModuleFile> module =
      ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  PluginSet plugins;
};

TEST_F(ModulePlugins, ShadersAreAppliedToAndRemovedFromSurfaces) {
  Surface &grey = *host.scene().surface("Grey");
  PluginInstance &shader =
      plugins.addShader(module, "Mav_Umbrafold:Shader", grey);
  ASSERT_EQ(grey.shaders.size(), 1u);
  // The surface's entry and the plug-in set must name the same instance, since rendering goes
  // through the one and removal through the other.
  EXPECT_EQ(grey.shaders[0].instance, shader.instance());
  EXPECT_NE(grey.shaders[0].handler->evaluate, nullptr);
  EXPECT_EQ(plugins.shadersOf(grey), std::vector{&shader});
  EXPECT_NE(shader.description(), nullptr);

  // The name belongs to a server of the module that is not on this surface, so nothing is removed,
  // and the next call still finds its shader.
  EXPECT_FALSE(plugins.removeShader(grey, "Mav_Umbrafold:Render"));
  EXPECT_TRUE(plugins.removeShader(grey, "Mav_Umbrafold:Shader"));
  EXPECT_TRUE(grey.shaders.empty());
  // An unknown server name throws before the surface is touched; no half-made entry stays behind.
  EXPECT_THROW(plugins.addShader(module, "Mav_Umbrafold:Nothing", grey),
               PluginError);
  EXPECT_TRUE(grey.shaders.empty());
}

// Without a shader recording spots the Render filter has nothing to
// compose: the frame comes out as rendered.
TEST_F(ModulePlugins, RenderFilterLeavesUnrecordedPixelsAlone) {
  const RenderSettings settings{.threads = 2, .antialiasing = 2};
  // The explicit empty list gives the reference frame without any filter.
  const Frame plain =
      Renderer(host, std::vector<PixelFilter>{}, settings).render(1);
  plugins.addPixelFilter(module, "Mav_Umbrafold:Render");
  const Frame filtered = Renderer(host, plugins, settings).render(1);
  // Compared exactly, so two renders of the scene on two threads must agree to the last bit,
  // however the work is shared out.
  EXPECT_EQ(filtered.rgba, plain.rgba);
  EXPECT_EQ(filtered.depth, plain.depth);
  // Guards against an empty success: two black frames would be equal too.
  EXPECT_GT(*std::max_element(plain.rgba.begin(), plain.rgba.end()), 0.1f);
}

} // namespace
} // namespace umbrafold::host
