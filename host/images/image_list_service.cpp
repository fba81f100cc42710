// "LW Image List 3": the active host's images. Scene files keep an image as
// the text that sceneSave writes: its file name, or its name when it came
// from no file.
#include <exception>
#include <string>

#include "host/diagnostics/reader_calls.h"
#include "host/images/image_list.h"
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

// Longest image file name that sceneLoad reads, terminator included.
constexpr int kMaxStoredName = 4096;

ImageList *images() {
  Host *host = Host::active();
  return host ? &host->images() : nullptr;
}

const Image *imageOf(LWImageID id) {
  ImageList *list = images();
  return list ? list->image(id) : nullptr;
}

// The text of the last failed sceneLoad on this thread, which its LWError
// points to.
LWError failure(std::string message) {
  thread_local std::string text;
  text = std::move(message);
  return text.c_str();
}

LWImageID first() {
  ImageList *list = images();
  return list ? list->first() : nullptr;
}

LWImageID next(LWImageID image) {
  ImageList *list = images();
  return list ? list->next(image) : nullptr;
}

// Null when the file cannot be read.
LWImageID load(const char *filename) {
  ImageList *list = images();
  if (!list || !filename)
    return nullptr;
  try {
    return list->load(filename);
  } catch (const std::exception &) {
    return nullptr;
  }
}

const char *name(LWImageID image) {
  const Image *i = imageOf(image);
  return i ? i->name.c_str() : nullptr;
}

// Null for an image that came from no file.
const char *filename(LWImageID image, LWFrame /*frame*/) {
  const Image *i = imageOf(image);
  return i && !i->fileName.empty() ? i->fileName.c_str() : nullptr;
}

int isColor(LWImageID image) {
  const Image *i = imageOf(image);
  return i && i->isColor() ? 1 : 0;
}

void needAA(LWImageID image) {
  if (ImageList *list = images())
    list->needAA(image);
}

void size(LWImageID image, int *width, int *height) {
  const Image *i = imageOf(image);
  if (width)
    *width = i ? i->width : 0;
  if (height)
    *height = i ? i->height : 0;
}

void RGBSpot(LWImageID image, double u, double v, double spotSize, int blend,
             LWDVector rgb) {
  ImageList *list = images();
  if (rgb)
    store(list ? list->spot(image, u, v, spotSize, blend != 0) : Vec3{}, rgb);
}

// 0..1; 0 for an unknown image.
double luma(LWImageID image, int x, int y) {
  const Image *i = imageOf(image);
  return i ? i->luma(x, y) : 0.0;
}

LWError sceneSave(const LWSaveState *save, LWImageID image) {
  const Image *i = imageOf(image);
  if (!save || !save->writeStr)
    return "no save state";
  if (!i)
    return "unknown image";
  save->writeStr(save, (i->fileName.empty() ? i->name : i->fileName).c_str());
  return nullptr;
}

// The image of the stored file name (or name), loading the file when the
// list holds no such image yet.
LWError sceneLoad(const LWLoadState *load, LWImageID *image) {
  countReaderCall(ReaderCall::StoredImage);
  ImageList *list = images();
  if (image)
    *image = nullptr;
  if (!list || !load || !load->readStr || !image)
    return "no image list or load state";
  char stored[kMaxStoredName] = {};
  if (load->readStr(load, stored, kMaxStoredName) <= 0 || !stored[0])
    return "no image file name stored";
  stored[kMaxStoredName - 1] = '\0';
  if (LWImageID known = list->findFile(stored)) {
    *image = known;
  } else if (LWImageID named = list->find(stored)) {
    *image = named;
  } else {
    try {
      *image = list->load(stored);
    } catch (const std::exception &e) {
      list->noteFailure(e.what());
      return failure(e.what());
    }
  }
  return nullptr;
}

} // namespace

LWImageList imageListService() {
  return LWImageList{first,  next, load,    name, filename,  isColor,
                     needAA, size, RGBSpot, luma, sceneLoad, sceneSave};
}

} // namespace umbrafold::host
