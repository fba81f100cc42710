// "Global Render Memory": the active host's render memory pool, and its
// generation under "Umbrafold Render Memory Generation".
#include "host/host.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

RenderMemoryPool *pool() {
  Host *host = Host::active();
  return host ? &host->renderMemory() : nullptr;
}

LWMemChunk first() {
  RenderMemoryPool *p = pool();
  return p ? p->first() : nullptr;
}

LWMemChunk next(LWMemChunk chunk) {
  RenderMemoryPool *p = pool();
  return p ? p->next(chunk) : nullptr;
}

const char *id(LWMemChunk chunk) {
  RenderMemoryPool *p = pool();
  return p ? p->name(chunk) : nullptr;
}

// 0 for an unknown chunk.
int size(LWMemChunk chunk) {
  RenderMemoryPool *p = pool();
  int bytes = p ? p->size(chunk) : -1;
  return bytes < 0 ? 0 : bytes;
}

LWMemChunk find(const char *name) {
  RenderMemoryPool *p = pool();
  return p && name ? p->find(name) : nullptr;
}

LWMemChunk create(const char *name, int bytes) {
  RenderMemoryPool *p = pool();
  return p && name ? p->create(name, bytes) : nullptr;
}

// 0 without an active host.
unsigned long long generation() {
  RenderMemoryPool *p = pool();
  return p ? p->generation() : 0;
}

} // namespace

LWGlobalPool renderMemoryService() {
  return LWGlobalPool{first, next, id, size, find, create};
}

UmbrafoldRenderMemoryGeneration &renderMemoryGenerationService() {
  static UmbrafoldRenderMemoryGeneration service{generation};
  return service;
}

} // namespace umbrafold::host
