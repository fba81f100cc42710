/*
 * Answers the host's activation calls for the shader, the two pixel filters, their interfaces and
 * the layout utility. Each entry checks the version before it touches anything else and returns an
 * AFUNC code. Handler entries acquire the host services and then copy a set of callbacks into the
 * tables the host passed in local, so later work reaches the module through those pointers.
 * Interface and utility entries instead hand local to a builder or runner and return its result.
 */
#include "module/activation.h"

#include "hostapi/handler.h"
#include "module/handler_callbacks.h"
#include "module/host_services.h"

namespace umbrafold {

namespace {

// Shader and pixel-filter handlers share the layout of their first three
// members and differ only in the evaluation entry.
template <typename Handler, typename Entry>
void fillHandler(Handler *handler, const HandlerCallbacks &cb, Entry entry) {
  // The three callback tables are reached through pointers in the handler, and each is tested on
  // its own: a null one is skipped while the others, the evaluation entry and the flags are still
  // set.
  if (LWInstanceFuncs *inst = handler->inst) {
    inst->create = cb.create;
    inst->destroy = cb.destroy;
    inst->load = cb.load;
    inst->save = cb.save;
    inst->copy = cb.copy;
    inst->descln = cb.descln;
  }
  if (LWItemFuncs *item = handler->item) {
    item->useItems = cb.useItems;
    item->changeID = cb.changeID;
  }
  if (LWRenderFuncs *rend = handler->rend) {
    rend->init = cb.init;
    rend->cleanup = cb.cleanup;
    rend->newTime = cb.newTime;
  }
  // The evaluation member differs in name and signature between handler types, so the caller
  // supplies the assignment as a callable that receives the typed handler.
  entry(handler);
  handler->flags = cb.flags;
}

int activateShader(int version, GlobalFunc *global, void *local) {
  // The version decides how local may be read, so it is tested before the cast. With
  // LWSHADER_VERSION at 4, a host passing 3 gets AFUNC_BADVERSION and local stays unwritten.
  if (version != LWSHADER_VERSION)
    return AFUNC_BADVERSION;
  acquireHostServices(global);
  fillHandler(static_cast<LWShaderHandler *>(local), shaderCallbacks(),
              [](LWShaderHandler *h) { h->evaluate = shaderEvaluate; });
  return AFUNC_OK;
}

int activatePixelFilter(int version, GlobalFunc *global, void *local,
                        const HandlerCallbacks &cb,
                        void (*process)(LWInstance, const LWPixelAccess *)) {
  if (version != LWPIXELFILTER_VERSION)
    return AFUNC_BADVERSION;
  acquireHostServices(global);
  // Both pixel filters come through here, so the process function is known only at run time and
  // has to be captured; the lambda runs before fillHandler returns.
  fillHandler(static_cast<LWPixelFilterHandler *>(local), cb,
              [process](LWPixelFilterHandler *h) { h->process = process; });
  return AFUNC_OK;
}

} // namespace

int activateShaderHandler(int version, GlobalFunc *global, void *local,
                          void *) {
  return activateShader(version, global, local);
}

int activateShaderInterface(int version, GlobalFunc *global, void *local,
                            void *) {
  if (version != LWINTERFACE_VERSION)
    return AFUNC_BADVERSION;
  auto *xpanel = global ? static_cast<LWXPanelFuncs *>(
                              global(LWXPANELFUNCS_GLOBAL, GFUSE_TRANSIENT))
                        : nullptr;
  // Stored before the null test, so a failed lookup also replaces a pointer left by an earlier
  // activation.
  hostServices().xpanel = xpanel;
  // Without the form service there is no way to show the settings.
  if (!xpanel)
    return AFUNC_BADGLOBAL;
  return buildShaderInterface(static_cast<LWInterface *>(local));
}

int activateRenderHandler(int version, GlobalFunc *global, void *local,
                          void *) {
  return activatePixelFilter(version, global, local, renderFilterCallbacks(),
                             renderFilterProcess);
}

// The lookup function is left unnamed because this entry fetches no service itself; the panel
// runner gets only local.
int activateRenderInterface(int version, GlobalFunc *, void *local, void *) {
  if (version != LWINTERFACE_VERSION)
    return AFUNC_BADVERSION;
  return runRenderFilterPanel(static_cast<LWInterface *>(local));
}

int activateNoiseReductionHandler(int version, GlobalFunc *global, void *local,
                                  void *) {
  return activatePixelFilter(version, global, local, noiseReductionCallbacks(),
                             noiseReductionProcess);
}

int activateNoiseReductionInterface(int version, GlobalFunc *, void *local,
                                    void *) {
  if (version != LWINTERFACE_VERSION)
    return AFUNC_BADVERSION;
  return runNoiseReductionPanel(static_cast<LWInterface *>(local));
}

int activateShaderUtil(int version, GlobalFunc *global, void *local, void *) {
  if (version != LWLAYOUTGENERIC_VERSION)
    return AFUNC_BADVERSION;
  // Unlike the handler entries, this one fills no table: the utility does its work during the
  // activation call, so the services must be acquired first.
  acquireHostServices(global);
  return runShaderUtility(static_cast<LWLayoutGeneric *>(local));
}

} // namespace umbrafold
