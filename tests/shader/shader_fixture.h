// Shader instances made through the server's own callbacks, on a fake host
// with variant parameters and a scripted scene.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "module/handler_callbacks.h"
#include "shader/shader_instance.h"
#include "tests/shader/fake_param_host.h"
#include "tests/shader/fake_shader_scene.h"

namespace umbrafold::testing {

class ShaderFixture : public ::testing::Test {
protected:
  FakeParamHost params;
  FakeShaderScene scene;
  const HandlerCallbacks &callbacks = shaderCallbacks();

  void TearDown() override {
    for (LWInstance inst : instances_)
      callbacks.destroy(inst);
  }

  ShaderInstance &make(LWSurfaceID surface = nullptr) {
    LWInstance inst = callbacks.create(nullptr, surface, nullptr);
    instances_.push_back(inst);
    return *static_cast<ShaderInstance *>(inst);
  }
  static FakeParm &boostOf(const ShaderInstance &shader) {
    return FakeParamHost::parm(shader.shadowBoost->parm);
  }
  StInfo &record() {
    StInfo *st = getStInfo(true);
    EXPECT_NE(st, nullptr);
    return *st;
  }
  // Clears the record (making it first), as every frame's newTime does.
  StInfo &clearedRecord() {
    clearStInfo();
    return record();
  }

private:
  std::vector<LWInstance> instances_;
};

} // namespace umbrafold::testing
