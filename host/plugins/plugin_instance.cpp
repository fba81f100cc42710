/*
 * Wraps a server of a loaded module as an object whose lifetime is that of the module's instance.
 * create activates the server, which fills the handler tables, then calls the create callback
 * found there; the other methods forward to those tables with the instance it returned. Optional
 * callbacks are tested before each call, but a missing create callback is an error.
 */
#include "host/plugins/plugin_instance.h"

namespace umbrafold::host {

namespace {

std::string describe(PluginKind kind, const std::string &name) {
  return std::string(kind == PluginKind::Shader ? "shader" : "pixel filter") +
         " \"" + name + "\"";
}

} // namespace

PluginInstance::PluginInstance(std::shared_ptr<const ModuleFile> module,
                               PluginKind kind, std::string serverName)
    : module_(std::move(module)), kind_(kind),
      serverName_(std::move(serverName)) {
  // Both handlers point into this object's own tables, so code that calls through inst, item or
  // rend need not know the kind. The addresses also mean that the object must not be moved or
  // copied.
  tables_.shader.inst = tables_.filter.inst = &tables_.inst;
  tables_.shader.item = tables_.filter.item = &tables_.item;
  tables_.shader.rend = tables_.filter.rend = &tables_.rend;
}

std::unique_ptr<PluginInstance>
PluginInstance::create(std::shared_ptr<const ModuleFile> module,
                       PluginKind kind, const std::string &serverName,
                       void *context, GlobalFunc *global) {
  if (!module)
    throw PluginError("no module for the " + describe(kind, serverName));
  // Owned from here on, so each throw below frees the tables and lets go of the module.
  std::unique_ptr<PluginInstance> p(
      new PluginInstance(std::move(module), kind, serverName));
  const bool shader = kind == PluginKind::Shader;
  // Activation takes an untyped pointer, so the handler chosen here must match the class name
  // passed with it.
  void *local = shader ? static_cast<void *>(&p->tables_.shader)
                       : static_cast<void *>(&p->tables_.filter);
  const int result = p->module_->activate(
      shader ? LWSHADER_HCLASS : LWPIXELFILTER_HCLASS, serverName,
      shader ? LWSHADER_VERSION : LWPIXELFILTER_VERSION, global, local);
  if (result != AFUNC_OK)
    throw PluginError("cannot activate the " + describe(kind, serverName) +
                      " of " + p->module_->path() + " (result " +
                      std::to_string(result) + ")");
  if (!p->tables_.inst.create)
    throw PluginError("the " + describe(kind, serverName) +
                      " has no create callback");
  // Starts as null because a module may refuse without giving a reason; the message then ends
  // after the server name.
  LWError error = nullptr;
  p->instance_ = p->tables_.inst.create(p->tables_.inst.priv, context, &error);
  if (!p->instance_)
    throw PluginError("cannot create the " + describe(kind, serverName) +
                      (error ? std::string(": ") + error : std::string()));
  return p;
}

// The instance is null when create failed, and destroy is then skipped. The body runs before the
// members are released, so the module is still held while its callback runs.
PluginInstance::~PluginInstance() {
  if (instance_ && tables_.inst.destroy)
    tables_.inst.destroy(instance_);
}

LWError PluginInstance::copyFrom(const PluginInstance &from) {
  // Instance data means something only to the server that made it, so a different kind or name is
  // passed over without an error, as is copying onto itself.
  if (&from == this || from.kind_ != kind_ || from.serverName_ != serverName_ ||
      !tables_.inst.copy)
    return nullptr;
  return tables_.inst.copy(instance_, from.instance_);
}

LWError PluginInstance::load(const LWLoadState &state) {
  return tables_.inst.load ? tables_.inst.load(instance_, &state) : nullptr;
}

LWError PluginInstance::save(const LWSaveState &state) {
  return tables_.inst.save ? tables_.inst.save(instance_, &state) : nullptr;
}

const char *PluginInstance::description() {
  return tables_.inst.descln ? tables_.inst.descln(instance_) : nullptr;
}

const LWItemID *PluginInstance::useItems() {
  return tables_.item.useItems ? tables_.item.useItems(instance_) : nullptr;
}

void PluginInstance::changeID(const LWItemID *ids) {
  if (tables_.item.changeID && ids)
    tables_.item.changeID(instance_, ids);
}

// The flags callback sits in each handler itself, not in the shared tables, so the kind decides
// which one is read.
unsigned int PluginInstance::flags() {
  auto f =
      kind_ == PluginKind::Shader ? tables_.shader.flags : tables_.filter.flags;
  return f ? f(instance_) : 0;
}

LWError PluginInstance::init(int mode) {
  return tables_.rend.init ? tables_.rend.init(instance_, mode) : nullptr;
}

void PluginInstance::cleanup() {
  if (tables_.rend.cleanup)
    tables_.rend.cleanup(instance_);
}

LWError PluginInstance::newTime(LWFrame frame, LWTime time) {
  return tables_.rend.newTime ? tables_.rend.newTime(instance_, frame, time)
                              : nullptr;
}

} // namespace umbrafold::host
