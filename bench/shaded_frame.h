// A loaded scene's frame shaded once, for benchmarks that time its pixel
// filters' passes alone: the frame without any filter, and the world the
// passes cast their rays in.
#pragma once

#include <memory>
#include <vector>

#include "host/cli/command_scene.h"
#include "host/plugins/renderer.h"
#include "host/render/render_world.h"
#include "module/host_services.h"

namespace umbrafold::bench {

struct ShadedFrame {
  host::Frame frame;
  std::unique_ptr<host::RenderWorld> world;
};

// A whole render first: the Render filter's init publishes it to the
// shader, which records nothing without it. Then the shaded frame alone,
// with the shader's records, for the passes to run on.
inline ShadedFrame shadeOnce(host::cli::CommandScene &loaded) {
  const int frame = loaded.scene().frameStart;
  host::Renderer(loaded.host(), loaded.plugins(), host::RenderSettings{2})
      .render(frame);
  host::Renderer renderer(loaded.host(), std::vector<host::PixelFilter>{},
                          host::RenderSettings{2});
  ShadedFrame s;
  s.frame = renderer.render(frame);
  acquireHostServices(loaded.host().globalFunction());
  s.world = std::make_unique<host::RenderWorld>(loaded.scene(),
                                                renderer.frameTime(frame));
  return s;
}

} // namespace umbrafold::bench
