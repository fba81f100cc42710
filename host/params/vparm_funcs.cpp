// "LWVParmFuncs 2": variant parameters of the active host. Reading a
// parameter works on the parameter itself; making, destroying and changing
// its envelopes need an active host. Textures and editors are not offered.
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

// The texture context is not kept: the host has no textures.
void setup(LWVParmID parm, const char *channelName, LWChanGroupID group,
           LWTxtrContextID, LWVP_EventFunc *eventFunc, const char *pluginName,
           void *userData) {
  VariantParams *params = activeParams();
  if (VariantParam *p = parmFromHandle(parm); params && p)
    params->setup(*p, channelName, groupFromHandle(group), eventFunc,
                  pluginName, userData);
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
  if (VariantParam *p = parmFromHandle(parm); params && p && l)
    params->load(*p, l);
  return nullptr;
}

LWError save(LWVParmID parm, const LWSaveState *s) {
  VariantParams *params = activeParams();
  if (const VariantParam *p = parmFromHandle(parm); params && p && s)
    params->save(*p, s);
  return nullptr;
}

// The micropolygon is not needed: without textures the value does not
// depend on the spot.
double getVal(LWVParmID parm, LWTime time, LWMicropol *, double *result) {
  const VariantParam *p = parmFromHandle(parm);
  if (!p)
    return 0;
  if (result)
    p->getValue(time, result);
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

void initMP(LWMicropol *mp) {
  if (mp)
    *mp = LWMicropol{};
}

void getEnv(LWVParmID parm, LWEnvelopeID envlist[3]) {
  if (!envlist)
    return;
  const VariantParam *p = parmFromHandle(parm);
  for (int k = 0; k < 3; ++k)
    envlist[k] = p ? envelopeHandle(p->envelopes[k]) : nullptr;
}

LWTextureID getTex(LWVParmID) { return nullptr; }

} // namespace

LWVParmFuncs vparmFuncsService() {
  return LWVParmFuncs{create,  destroy, setup,  copy,     load,
                      save,    getVal,  setVal, getState, setState,
                      editEnv, editTex, initMP, getEnv,   getTex};
}

} // namespace umbrafold::host
