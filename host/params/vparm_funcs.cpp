// "LWVParmFuncs 2": variant parameters of the active host. Reading a
// parameter's value without a spot works on the parameter itself; making,
// destroying, changing its envelopes and evaluating its texture at a spot
// need an active host. Editors are not offered.
#include "host/host.h"
#include "host/params/variant_params.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

VariantParams *activeParams() {
  Host *host = Host::active();
  return host ? &host->variantParams() : nullptr;
}

LWVParmID create(int envType, int texType) {
  VariantParams *params = activeParams();
  return params ? parmHandle(params->create(envType, texType)) : nullptr;
}

void destroy(LWVParmID parm) {
  if (VariantParams *params = activeParams())
    params->destroy(parmFromHandle(parm));
}

// A context that is not (or no longer) one the host made counts as none.
void setup(LWVParmID parm, const char *channelName, LWChanGroupID group,
           LWTxtrContextID context, LWVP_EventFunc *eventFunc,
           const char *pluginName, void *userData) {
  VariantParams *params = activeParams();
  TextureContext *c = contextFromHandle(context);
  if (VariantParam *p = parmFromHandle(parm); params && p)
    params->setup(*p, channelName, groupFromHandle(group),
                  textureContextAlive(c) ? c : nullptr, eventFunc, pluginName,
                  userData);
}

LWError copy(LWVParmID to, LWVParmID from) {
  VariantParams *params = activeParams();
  VariantParam *target = parmFromHandle(to);
  const VariantParam *source = parmFromHandle(from);
  if (params && target && source)
    params->copy(*target, *source);
  return nullptr;
}

LWError load(LWVParmID parm, const LWLoadState *l) {
  VariantParams *params = activeParams();
  VariantParam *p = parmFromHandle(parm);
  if (!params || !p || !l)
    return nullptr;
  params->load(*p, l);
  if (p->texture)
    params->textures().resolvePicks(*p->texture, &Host::active()->scene());
  return nullptr;
}

LWError save(LWVParmID parm, const LWSaveState *s) {
  VariantParams *params = activeParams();
  if (const VariantParam *p = parmFromHandle(parm); params && p && s)
    params->save(*p, s);
  return nullptr;
}

// With a spot, the texture (while on) is evaluated there. Safe on every
// render thread: nothing is written but result.
double getVal(LWVParmID parm, LWTime time, LWMicropol *mp, double *result) {
  const VariantParam *p = parmFromHandle(parm);
  if (!p)
    return 0;
  if (result) {
    VariantParams *params = activeParams();
    if (params)
      params->getValue(*p, time, mp, result);
    else
      p->getValue(time, result);
  }
  return p->state();
}

int setVal(LWVParmID parm, double *value) {
  VariantParam *p = parmFromHandle(parm);
  if (!p || !value)
    return 0;
  for (int k = 0; k < 3; ++k)
    p->value[k] = value[k];
  return 3;
}

int getState(LWVParmID parm) {
  const VariantParam *p = parmFromHandle(parm);
  return p ? p->state() : 0;
}

void setState(LWVParmID parm, int state) {
  VariantParams *params = activeParams();
  if (VariantParam *p = parmFromHandle(parm); params && p)
    params->setState(*p, state);
}

void editEnv(LWVParmID) {}
void editTex(LWVParmID) {}

// A spot at the origin facing nowhere, in an unscaled object, with no ray
// functions: what a module then fills in.
void initMP(LWMicropol *mp) {
  if (!mp)
    return;
  *mp = LWMicropol{};
  for (double &s : mp->oScl)
    s = 1.0;
}

void getEnv(LWVParmID parm, LWEnvelopeID envlist[3]) {
  if (!envlist)
    return;
  const VariantParam *p = parmFromHandle(parm);
  for (int k = 0; k < 3; ++k)
    envlist[k] = p ? envelopeHandle(p->envelopes[k]) : nullptr;
}

// The texture, also while it is off; null while it has none.
LWTextureID getTex(LWVParmID parm) {
  const VariantParam *p = parmFromHandle(parm);
  return p ? textureHandle(p->texture) : nullptr;
}

} // namespace

LWVParmFuncs vparmFuncsService() {
  return LWVParmFuncs{create,  destroy, setup,  copy,     load,
                      save,    getVal,  setVal, getState, setState,
                      editEnv, editTex, initMP, getEnv,   getTex};
}

} // namespace umbrafold::host
