/*
 * Keeps the ownership of plug-in instances in step with what surfaces and the filter chain refer
 * to. A shader is recorded twice, as an owned instance here and as a handler and instance pair in
 * its surface's list, and the pair points into the owned object. Removal therefore takes the pair
 * off the surface before the instance is destroyed.
 */
#include "host/plugins/plugin_set.h"

#include <algorithm>

#include "host/render/handles.h"

namespace umbrafold::host {

namespace {

bool same(const SurfaceShader &a, const SurfaceShader &b) {
  return a.handler == b.handler && a.instance == b.instance;
}

void detach(Surface &surface, const PluginInstance &instance) {
  const SurfaceShader applied = instance.surfaceShader();
  auto &list = surface.shaders;
  list.erase(
      std::remove_if(list.begin(), list.end(),
                     [&](const SurfaceShader &s) { return same(s, applied); }),
      list.end());
}

} // namespace

PluginInstance &PluginSet::addShader(std::shared_ptr<const ModuleFile> module,
                                     const std::string &server,
                                     Surface &surface, GlobalFunc *global) {
  // Made before either list is touched, so a PluginError leaves the set and the surface as they
  // were.
  auto instance =
      PluginInstance::create(std::move(module), PluginKind::Shader, server,
                             surfaceHandle(surface), global);
  // The reference outlives the move below and later growth of the list, since only the owning
  // pointer moves, not the instance.
  PluginInstance &made = *instance;
  shaders_.push_back({&surface, std::move(instance)});
  surface.shaders.push_back(made.surfaceShader());
  return made;
}

std::vector<PluginInstance *>
PluginSet::shadersOf(const Surface &surface) const {
  // The surface's list drives the outer loop, which gives the result its order. Pairs that this
  // set does not own match nothing and are left out.
  std::vector<PluginInstance *> found;
  for (const SurfaceShader &s : surface.shaders)
    for (const AppliedShader &a : shaders_)
      if (a.surface == &surface && same(s, a.instance->surfaceShader()))
        found.push_back(a.instance.get());
  return found;
}

bool PluginSet::removeShader(Surface &surface, std::string_view server) {
  for (PluginInstance *candidate : shadersOf(surface)) {
    if (candidate->serverName() != server)
      continue;
    // The pair is found through the instance's own tables, so this has to precede the erase that
    // destroys them. The candidate is dangling after that, hence the immediate return.
    detach(surface, *candidate);
    std::erase_if(shaders_, [&](const AppliedShader &a) {
      return a.instance.get() == candidate;
    });
    return true;
  }
  return false;
}

PluginInstance &
PluginSet::addPixelFilter(std::shared_ptr<const ModuleFile> module,
                          const std::string &server, GlobalFunc *global) {
  filters_.push_back(PluginInstance::create(
      std::move(module), PluginKind::PixelFilter, server, nullptr, global));
  return *filters_.back();
}

bool PluginSet::removePixelFilter(size_t index) {
  if (index >= filters_.size())
    return false;
  filters_.erase(filters_.begin() + std::ptrdiff_t(index));
  return true;
}

// The pairs point into instances owned here, so a chain is stale once one of its filters is
// removed.
std::vector<PixelFilter> PluginSet::filterChain() const {
  std::vector<PixelFilter> chain;
  for (const auto &f : filters_)
    chain.push_back(f->pixelFilter());
  return chain;
}

void PluginSet::clear() {
  for (AppliedShader &a : shaders_)
    detach(*a.surface, *a.instance);
  shaders_.clear();
  filters_.clear();
}

} // namespace umbrafold::host
