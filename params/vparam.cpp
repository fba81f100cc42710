/*
 * Wraps one host variant parameter together with its envelopes and texture, and answers the events
 * the host sends back for it. The constructor creates the parameter and registers the object
 * itself as the event data, so handleEvent can find its surface and channel group. Saving and
 * loading walk the same sequence of host data, envelope blocks and texture image data, which must
 * stay in step. Textured parameters share one lazily made gradient context, guarded by its own
 * lock.
 */
#include "params/vparam.h"

#include <cstring>
#include <mutex>

#include "hostapi/mesh.h"
#include "module/host_services.h"
#include "params/gradient_inputs.h"
#include "params/image_refs.h"
#include "params/param_services.h"

namespace umbrafold {

namespace {

constexpr LWID kVparamBlock = LWID_('V', 'P', 'R', 'M');
constexpr LWID kVparamEnvBlock = LWID_('V', 'E', 'N', 'V');
// Loading searches with the whole list, so findBlk can answer with either block; saving passes a
// pointer to the single entry it wants to begin.
const LWBlockIdent kVparamBlocks[] = {
    {kVparamBlock, "Vparam"}, {kVparamEnvBlock, "VparamEnv"}, {0, nullptr}};
const LWBlockIdent *const kVparamIdent = &kVparamBlocks[0];
const LWBlockIdent *const kEnvelopeIdent = &kVparamBlocks[1];

// ---- The shared gradient context ---------------------------------------

std::mutex gradientContextLock;
// Read and written only with gradientContextLock held; null means not made yet, or released.
LWTxtrContextID gradientContext = nullptr;

// The context callbacks as the host calls them: the time record travels as
// untyped data.
double evaluateInput(LWTxtrParamDesc *input, int number, LWMicropol *mp,
                     void *timeData) {
  return evaluateGradientInput(input, number, mp,
                               static_cast<GradientTimeData *>(timeData));
}
void *inputTime(void *userData, LWTxtrParamDesc *input, int number, LWTime time,
                LWFrame frame) {
  return gradientInputTime(userData, input, number, time, frame);
}
void inputCleanup(LWTxtrParamDesc *input, int number, void *timeData) {
  gradientInputCleanup(input, number,
                       static_cast<GradientTimeData *>(timeData));
}

// Makes the context that offers the module's own gradient inputs, in the
// order of the input table.
LWTxtrContextID createGradientInputContext(LWTextureFuncs &textures) {
  if (!textures.contextCreate)
    return nullptr;
  LWTxtrContextID context =
      textures.contextCreate(evaluateInput, inputTime, inputCleanup);
  // The order in which inputs are added matters, because the evaluation callback is told an input
  // by its number.
  if (context && textures.contextAddParam)
    for (const LWTxtrParamDesc &input : gradientInputTable())
      textures.contextAddParam(context, input);
  return context;
}

// ---- Texture image data --------------------------------------------------

// A texture's image envelopes and image references, stored with the
// parameter.
void saveTextureImageData(const LWSaveState *s, LWTextureID texture) {
  // The image data has no block of its own around it, so loadTextureImageData must read the two
  // parts in this same order.
  writeImageEnvelopes(texture, s);
  writeImageRefs(texture, s);
}
void loadTextureImageData(const LWLoadState *l, LWTextureID texture) {
  readImageEnvelopes(texture, l);
  readImageRefs(texture, l);
}

// ---- Box of a surface's geometry (event 2) --------------------------------

struct Box {
  // The box starts inside out, so the first vertex sets both ends of each axis. A box that was
  // never widened keeps min above max, which is how holdsAVertex tells it from one around a single
  // point.
  double min[3] = {1e16, 1e16, 1e16};
  double max[3] = {-1e16, -1e16, -1e16};

  void widen(const LWFVector p) {
    for (int k = 0; k < 3; ++k) {
      if (p[k] < min[k])
        min[k] = p[k];
      if (p[k] > max[k])
        max[k] = p[k];
    }
  }
  bool holdsAVertex() const {
    return min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2];
  }
  // The host's layout: x min, x max, y min, y max, z min, z max.
  void store(double *out) const {
    // A box from (0, 1, 2) to (3, 4, 5) is stored as 0, 3, 1, 4, 2, 5.
    for (int k = 0; k < 3; ++k) {
      out[2 * k] = min[k];
      out[2 * k + 1] = max[k];
    }
  }
};

void storeUnitBox(double *out) {
  for (int k = 0; k < 3; ++k) {
    out[2 * k] = -0.5;
    out[2 * k + 1] = 0.5;
  }
}

bool sameName(const char *a, const char *b) {
  // Two missing names count as equal, and a missing name never equals a present one; strcmp must
  // not be given null.
  if (!a || !b)
    return a == b;
  return std::strcmp(a, b) == 0;
}

struct PolygonScan {
  LWMeshInfo *mesh;
  const char *surfaceName;
  Box *box;
};

// Called by scanPolys for each polygon, with the PolygonScan as untyped data. Polygons of other
// surfaces also answer 0, so that the scan goes on past them.
int widenByPolygon(void *data, LWPolID polygon) {
  auto &scan = *static_cast<PolygonScan *>(data);
  LWMeshInfo *mesh = scan.mesh;
  if (!mesh->polTag || !mesh->polSize || !mesh->polVertex || !mesh->pntBasePos)
    return 0;
  if (!sameName(mesh->polTag(mesh, polygon, LWPTAG_SURF), scan.surfaceName))
    return 0;
  const int size = mesh->polSize(mesh, polygon);
  for (int i = 0; i < size; ++i) {
    LWFVector position = {0.0f, 0.0f, 0.0f};
    mesh->pntBasePos(mesh, mesh->polVertex(mesh, polygon, i), position);
    scan.box->widen(position);
  }
  return 0; // go on with the next polygon
}

bool objectListsSurface(const LWSurfaceFuncs &surfaces, const char *filename,
                        LWSurfaceID surface) {
  if (!filename || !surfaces.byObject)
    return false;
  // The list ends with a null entry, and surfaces are compared by handle, not by name.
  const LWSurfaceID *list = surfaces.byObject(filename);
  for (; list && *list; ++list)
    if (*list == surface)
      return true;
  return false;
}

void widenByObjectLayers(const LWObjectFuncs &objects, int object,
                         const char *surfaceName, Box &box) {
  if (!objects.maxLayers || !objects.layerExists || !objects.layerMesh)
    return;
  const int layers = objects.maxLayers(object);
  // Layer indices may have gaps, so every index below the maximum is tried and the absent ones are
  // skipped.
  for (int layer = 0; layer < layers; ++layer) {
    if (!objects.layerExists(object, layer))
      continue;
    LWMeshInfo *mesh = objects.layerMesh(object, layer);
    if (!mesh)
      continue;
    PolygonScan scan{mesh, surfaceName, &box};
    if (mesh->scanPolys)
      mesh->scanPolys(mesh, widenByPolygon, &scan);
    // The mesh is destroyed after its scan, before the next layer's is asked for; the box keeps
    // only copied coordinates.
    if (mesh->destroy)
      mesh->destroy(mesh);
  }
}

// The box of the polygons tagged with the surface, over every object that
// lists the surface among its own.
Box surfaceBox(LWSurfaceID surface) {
  // When a host service is missing this box is returned untouched, and answerBoxEvent then falls
  // back to the unit box just as it does when no polygon matches.
  Box box;
  const LWSurfaceFuncs *surfaces = hostServices().surfaceFuncs;
  const LWObjectFuncs *objects = hostServices().objectFuncs;
  if (!surfaces || !objects || !objects->numObjects || !objects->filename)
    return box;
  const char *surfaceName = surfaces->name ? surfaces->name(surface) : nullptr;
  const int count = objects->numObjects();
  for (int object = 0; object < count; ++object)
    if (objectListsSurface(*surfaces, objects->filename(object), surface))
      widenByObjectLayers(*objects, object, surfaceName, box);
  return box;
}

void answerBoxEvent(const Vparam &vparam, double *box) {
  if (!box)
    return;
  if (vparam.context) {
    // The untyped context is taken to be a surface handle, so whoever constructs a Vparam must
    // pass a surface or null.
    const Box found = surfaceBox(static_cast<LWSurfaceID>(vparam.context));
    if (found.holdsAVertex()) {
      found.store(box);
      return;
    }
  }
  storeUnitBox(box);
}

LWTextureID textureOf(const LWVParmFuncs *funcs, LWVParmID parm) {
  return funcs && parm && funcs->getTex ? funcs->getTex(parm) : nullptr;
}

bool textureInUse(const LWVParmFuncs *funcs, LWVParmID parm) {
  return funcs && parm && funcs->getState &&
         (funcs->getState(parm) & LWVPSF_TEX);
}

void envelopesOf(const LWVParmFuncs *funcs, LWVParmID parm,
                 LWEnvelopeID env[3]) {
  // Cleared first so that callers can test the slots even when the host was not asked.
  env[0] = env[1] = env[2] = nullptr;
  if (funcs && parm && funcs->getEnv)
    funcs->getEnv(parm, env);
}

void saveEnvelope(const LWSaveState *s, const LWEnvelopeFuncs *envelopes,
                  LWEnvelopeID env) {
  // The block is written even when the host cannot save envelopes, which keeps the number of
  // blocks the same for the loader.
  s->beginBlk(s, kEnvelopeIdent, 0);
  if (envelopes && envelopes->save)
    envelopes->save(env, s);
  s->endBlk(s);
}

void loadEnvelope(const LWLoadState *l, const LWEnvelopeFuncs *envelopes,
                  LWEnvelopeID env) {
  // Takes the next block found, whichever envelope it was written for; only the order of the calls
  // ties a block to its envelope.
  if (l->findBlk(l, kVparamBlocks) == kVparamEnvBlock && envelopes &&
      envelopes->load)
    envelopes->load(env, l);
  l->endBlk(l);
}

} // namespace

Vparam::Vparam(const char *name, int envType, int texType, LWChanGroupID group,
               const char *pluginName, void *context)
    : envType(envType), texType(texType), group(group), context(context) {
  const LWVParmFuncs *funcs = paramServices().vparm;
  if (!funcs || !funcs->create)
    return;
  parm = funcs->create(envType, texType);
  if (!parm)
    return;
  // A texture type of -1 means no texture, so the shared context is neither needed nor created.
  LWTxtrContextID textures = texType == -1 ? nullptr : gradientTextureContext();
  // The object's address goes to the host as user data and comes back in handleEvent, so the
  // object must stay where it is while parm exists. The group and context are already set at this
  // point, should an event arrive during setup.
  if (funcs->setup)
    funcs->setup(parm, name, group, textures, handleEvent, pluginName, this);
  double zero[3] = {0.0, 0.0, 0.0};
  if (funcs->setVal)
    funcs->setVal(parm, zero);
}

// Destroys only the host parameter; the channel group is left to destroyInstanceChannelGroup.
Vparam::~Vparam() {
  const LWVParmFuncs *funcs = paramServices().vparm;
  if (parm && funcs && funcs->destroy)
    funcs->destroy(parm);
}

void Vparam::newTime(LWTime time, LWFrame frame) {
  LWTextureID texture = textureOf(paramServices().vparm, parm);
  if (!texture)
    return;
  if (LWTextureFuncs *textures = textureFunctions();
      textures && textures->newtime)
    textures->newtime(texture, time, frame);
}

void Vparam::cleanup() {
  LWTextureID texture = textureOf(paramServices().vparm, parm);
  if (!texture)
    return;
  if (LWTextureFuncs *textures = textureFunctions();
      textures && textures->cleanup)
    textures->cleanup(texture);
}

void Vparam::save(const LWSaveState *s) {
  const ParamServices services = paramServices();
  const LWVParmFuncs *funcs = services.vparm;
  s->beginBlk(s, kVparamIdent, 0);
  const int32_t version = kVersion;
  s->writeI4(s, &version, 1);
  if (funcs && parm && funcs->save)
    funcs->save(parm, s);
  LWEnvelopeID env[3];
  envelopesOf(funcs, parm, env);
  if (env[0])
    saveEnvelope(s, services.envelope, env[0]);
  // The second and third envelopes are stored only as a pair, so a parameter has no envelope
  // block, one, two or three, and load applies the same tests.
  if (env[1] && env[2]) {
    saveEnvelope(s, services.envelope, env[1]);
    saveEnvelope(s, services.envelope, env[2]);
  }
  if (textureInUse(funcs, parm))
    saveTextureImageData(s, textureOf(funcs, parm));
  s->endBlk(s);
}

void Vparam::load(const LWLoadState *l) {
  const ParamServices services = paramServices();
  const LWVParmFuncs *funcs = services.vparm;
  int32_t version = 0;
  // Another version, or a failed read of it, skips everything inside the block and leaves the
  // parameter as it was.
  if (l->findBlk(l, kVparamBlocks) == kVparamBlock &&
      l->readI4(l, &version, 1) == 1 && version == kVersion) {
    // The host's own data must be loaded first: the envelopes and the texture state asked for
    // below are those of the parameter after this call, and they decide how much more is read.
    if (funcs && parm && funcs->load)
      funcs->load(parm, l);
    LWEnvelopeID env[3];
    envelopesOf(funcs, parm, env);
    if (env[0])
      loadEnvelope(l, services.envelope, env[0]);
    if (env[1] && env[2]) {
      loadEnvelope(l, services.envelope, env[1]);
      loadEnvelope(l, services.envelope, env[2]);
    }
    if (textureInUse(funcs, parm))
      loadTextureImageData(l, textureOf(funcs, parm));
  }
  l->endBlk(l);
}

int Vparam::handleEvent(LWVParmID, void *userData, int eventCode,
                        void *eventData) {
  const auto *vparam = static_cast<const Vparam *>(userData);
  if (!vparam)
    return 1;
  if (eventCode == LWVPEC_BBOX) {
    answerBoxEvent(*vparam, static_cast<double *>(eventData));
  } else if (eventCode == LWVPEC_ENVGROUP && vparam->group) {
    // The group is passed on only if the parameter has a texture at that moment; other event codes
    // pass through without effect and also answer 1.
    LWTextureID texture = textureOf(paramServices().vparm, vparam->parm);
    LWTextureFuncs *textures = texture ? textureFunctions() : nullptr;
    if (textures && textures->setEnvGroup)
      textures->setEnvGroup(texture, vparam->group);
  }
  return 1;
}

LWChanGroupID createInstanceChannelGroup(const char *name, void *context) {
  const LWEnvelopeFuncs *envelopes = paramServices().envelope;
  if (!envelopes || !envelopes->createGroup)
    return nullptr;
  // Without a surface, or without the host's chanGrp, the parent stays null and the group is
  // created under no parent.
  LWChanGroupID parent = nullptr;
  const LWSurfaceFuncs *surfaces = hostServices().surfaceFuncs;
  if (context && surfaces && surfaces->chanGrp)
    parent = surfaces->chanGrp(static_cast<LWSurfaceID>(context));
  return envelopes->createGroup(parent, name);
}

void destroyInstanceChannelGroup(LWChanGroupID group) {
  const LWEnvelopeFuncs *envelopes = paramServices().envelope;
  if (group && envelopes && envelopes->destroyGroup)
    envelopes->destroyGroup(group);
}

LWTxtrContextID gradientTextureContext() {
  std::lock_guard<std::mutex> guard(gradientContextLock);
  if (gradientContext)
    return gradientContext;
  // The services lock is taken inside this one, so code holding the services lock must not call in
  // here. If no context can be made the pointer stays null and the next call tries again.
  LWTextureFuncs *textures = textureFunctions();
  if (!textures)
    return nullptr;
  gradientContext = createGradientInputContext(*textures);
  return gradientContext;
}

void releaseGradientTextureContext() {
  std::lock_guard<std::mutex> guard(gradientContextLock);
  if (!gradientContext)
    return;
  LWTextureFuncs *textures = textureFunctions();
  if (textures && textures->contextDestroy)
    textures->contextDestroy(gradientContext);
  // Cleared even when the host offers no contextDestroy, so the next request makes a new context.
  gradientContext = nullptr;
}

} // namespace umbrafold
