// A stand-in surface shader for tests: its evaluate (a plain C-callable
// function) records every spot it is shown, with the thread it ran on, and
// can run a hook inside the call. Its init, newTime and cleanup append to an
// optional shared event log.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/scene/surface.h"
#include "hostapi/handler.h"

namespace umbrafold::host::testing {

struct ShaderCall {
  LWShaderAccess access; // as the shader found it
  std::thread::id thread;
};

// Render callbacks in the order they arrived, as "init 1", "newTime 3 0.1",
// "cleanup", each prefixed by the plug-in's name.
class EventLog {
public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

class FakeShader {
public:
  explicit FakeShader(std::string name = "shader", EventLog *log = nullptr)
      : name_(std::move(name)), log_(log) {
    rend_.init = init;
    rend_.cleanup = cleanup;
    rend_.newTime = newTime;
    handler_.rend = &rend_;
    handler_.evaluate = evaluate;
  }
  FakeShader(const FakeShader &) = delete;
  FakeShader &operator=(const FakeShader &) = delete;

  SurfaceShader applied() { return {&handler_, this}; }
  void applyTo(Surface &surface) { surface.shaders.push_back(applied()); }

  // Runs inside evaluate, after the call is recorded; set it before
  // rendering.
  std::function<void(LWShaderAccess &)> hook;

  std::vector<ShaderCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  static FakeShader &self(LWInstance inst) {
    return *static_cast<FakeShader *>(inst);
  }
  static void evaluate(LWInstance inst, LWShaderAccess *sa) {
    FakeShader &s = self(inst);
    {
      std::lock_guard lock(s.mutex_);
      s.calls_.push_back({*sa, std::this_thread::get_id()});
    }
    if (s.log_)
      s.log_->add(s.name_ + " evaluate");
    if (s.hook)
      s.hook(*sa);
  }
  static LWError init(LWInstance inst, int mode) {
    if (self(inst).log_)
      self(inst).log_->add(self(inst).name_ + " init " + std::to_string(mode));
    return nullptr;
  }
  static void cleanup(LWInstance inst) {
    if (self(inst).log_)
      self(inst).log_->add(self(inst).name_ + " cleanup");
  }
  static LWError newTime(LWInstance inst, LWFrame frame, LWTime time) {
    if (self(inst).log_)
      self(inst).log_->add(self(inst).name_ + " newTime " +
                           std::to_string(frame) + " " + std::to_string(time));
    return nullptr;
  }

  std::string name_;
  EventLog *log_;
  LWRenderFuncs rend_{};
  LWShaderHandler handler_{};
  mutable std::mutex mutex_;
  std::vector<ShaderCall> calls_;
};

} // namespace umbrafold::host::testing
