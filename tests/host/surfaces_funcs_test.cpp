// "Surface Functions 2" of an active host: walking the surfaces, the
// surfaces of an object file, values, images and channel groups.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/render/handles.h"
#include "hostapi/services.h"

namespace umbrafold::host {
namespace {

// Turns a list ended by null into names. A null list gives an empty vector, so a file without a
// list and an empty list look alike here; tests that care compare the pointer itself.
std::vector<std::string> namesOf(const LWSurfaceFuncs &funcs,
                                 const LWSurfaceID *list) {
  std::vector<std::string> names;
  for (; list && *list; ++list)
    names.push_back(funcs.name(*list));
  return names;
}

// Two objects of one file share "Wood"; a third object of another file has
// "Stone". "Unused" belongs to no object.
class SurfaceFunctions : public testing::Test {
protected:
  // Fills the scene before the host is activated and the table fetched. The surface pointers are
  // kept while further surfaces are added, so the scene must not move those it already holds.
  SurfaceFunctions() {
    Scene &scene = host.scene();
    wood = &scene.addSurface("Wood");
    metal = &scene.addSurface("Metal");
    stone = &scene.addSurface("Stone");
    scene.addSurface("Unused");
    Object &a = scene.addObject("CrateA");
    a.fileName = "objects/crate.lwo";
    a.surfaceNames = {"Wood", "Metal"};
    Object &b = scene.addObject("CrateB");
    b.fileName = "objects/crate.lwo";
    // Names the shared surfaces in the other order, so the tests can tell that the first object
    // decides the order of the list.
    b.surfaceNames = {"Metal", "Wood", "Missing"}; // no scene surface
    Object &c = scene.addObject("Wall");
    c.fileName = "objects/wall.lwo";
    c.surfaceNames = {"Stone"};
    host.activate();
    funcs = static_cast<LWSurfaceFuncs *>(
        host.globalFunction()(LWSURFACEFUNCS_GLOBAL, 0));
  }

  Host host;
  Surface *wood = nullptr, *metal = nullptr, *stone = nullptr;
  LWSurfaceFuncs *funcs = nullptr;
};

TEST_F(SurfaceFunctions, WalksTheSceneSurfacesInOrder) {
  ASSERT_NE(funcs, nullptr);
  std::vector<std::string> walked;
  // Walks by creation, not by use: "Unused" appears although no object names it.
  for (LWSurfaceID s = funcs->first(); s; s = funcs->next(s))
    walked.push_back(funcs->name(s));
  EXPECT_EQ(walked,
            (std::vector<std::string>{"Wood", "Metal", "Stone", "Unused"}));
  EXPECT_EQ(funcs->first(), surfaceHandle(*wood));
  EXPECT_EQ(funcs->next(nullptr), nullptr);
  EXPECT_EQ(funcs->name(nullptr), nullptr);
}

// Goes through the objects of the file in scene order and lists a surface where it first turns up.
// CrateA gives Wood and Metal; CrateB adds nothing, as it repeats those two and "Missing" is not
// in the scene. File names must match exactly, case included, and an unknown one gives null, not
// an empty list.
TEST_F(SurfaceFunctions, ByObjectListsEachSurfaceOfTheFileOnce) {
  const LWSurfaceID *crate = funcs->byObject("objects/crate.lwo");
  EXPECT_EQ(namesOf(*funcs, crate),
            (std::vector<std::string>{"Wood", "Metal"}));
  EXPECT_EQ(crate[0], surfaceHandle(*wood));
  EXPECT_EQ(namesOf(*funcs, funcs->byObject("objects/wall.lwo")),
            (std::vector<std::string>{"Stone"}));
  EXPECT_EQ(funcs->byObject("objects/none.lwo"), nullptr);
  EXPECT_EQ(funcs->byObject("objects/CRATE.lwo"), nullptr);
  EXPECT_EQ(funcs->byObject(nullptr), nullptr);
  // Asked again, the same list.
  EXPECT_EQ(funcs->byObject("objects/crate.lwo"), crate);
}

// A changed scene leads to a new list instead of an edit of the old one, because a module may
// still hold the earlier pointer. The old list is read only after the new one exists, which would
// show it being overwritten.
TEST_F(SurfaceFunctions, ListsHandedOutStayValidWhenTheSceneChanges) {
  const LWSurfaceID *before = funcs->byObject("objects/crate.lwo");
  Object &c = host.scene().addObject("CrateC");
  c.fileName = "objects/crate.lwo";
  c.surfaceNames = {"Stone"};
  const LWSurfaceID *after = funcs->byObject("objects/crate.lwo");
  EXPECT_EQ(namesOf(*funcs, after),
            (std::vector<std::string>{"Wood", "Metal", "Stone"}));
  EXPECT_EQ(namesOf(*funcs, before),
            (std::vector<std::string>{"Wood", "Metal"}));
}

// Four threads ask for the same file at once, with no list made beforehand, so the first request
// itself is contested. All must end up with one shared list.
TEST_F(SurfaceFunctions, ByObjectAnswersRenderThreadsAlike) {
  std::vector<const LWSurfaceID *> lists(4);
  std::vector<std::thread> threads;
  for (auto &list : lists)
    threads.emplace_back([&] {
      // Each thread writes only its own element of lists, which was sized before the threads
      // started, so the test needs no lock. The results are read after the joins.
      for (int i = 0; i < 50; ++i)
        list = funcs->byObject("objects/crate.lwo");
    });
  for (auto &t : threads)
    t.join();
  for (const LWSurfaceID *list : lists)
    EXPECT_EQ(list, lists[0]);
}

TEST_F(SurfaceFunctions, SceneObjectNamesTheFirstObjectWithTheSurface) {
  // Metal is used by CrateA and CrateB, and the one added first is named.
  EXPECT_STREQ(funcs->sceneObject(surfaceHandle(*metal)), "CrateA");
  EXPECT_STREQ(funcs->sceneObject(surfaceHandle(*stone)), "Wall");
  EXPECT_EQ(funcs->sceneObject(surfaceHandle(*host.scene().surface("Unused"))),
            nullptr);
}

TEST_F(SurfaceFunctions, GetIntAnswersTheImageOptions) {
  // Set after activation: the service reads the surface when asked, so no sync is needed.
  wood->reflectionOptions = 2;
  wood->refractionOptions = 3;
  LWSurfaceID s = surfaceHandle(*wood);
  EXPECT_EQ(funcs->getInt(s, "ReflectionOptions"), 2);
  EXPECT_EQ(funcs->getInt(s, "RefractionOptions"), 3);
  EXPECT_EQ(funcs->getInt(s, "Smoothing"), 0);
  EXPECT_EQ(funcs->getInt(nullptr, "ReflectionOptions"), 0);
}

TEST_F(SurfaceFunctions, GetFltAnswersTheSurfaceValues) {
  wood->color = {0.1, 0.2, 0.3};
  wood->luminosity = 0.05;
  wood->diffuse = 0.9;
  wood->specular = 0.4;
  wood->mirror = 0.3;
  wood->transparency = 0.6;
  wood->refractiveIndex = 1.5;
  wood->colorHighlights = 0.7;
  wood->colorFilter = 0.8;
  LWSurfaceID s = surfaceHandle(*wood);
  // Color points to three doubles, while the channels in the table below point to one.
  const double *color = funcs->getFlt(s, "Color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ((std::vector<double>(color, color + 3)),
            (std::vector<double>{0.1, 0.2, 0.3}));
  // Channel names do not always follow the field names: "Reflection" answers with the mirror
  // value.
  const struct {
    const char *channel;
    double value;
  } cases[] = {{"Luminosity", 0.05},     {"Diffuse", 0.9},
               {"Specular", 0.4},        {"Reflection", 0.3},
               {"Transparency", 0.6},    {"RefractiveIndex", 1.5},
               {"ColorHighlights", 0.7}, {"ColorFilter", 0.8}};
  for (const auto &c : cases) {
    const double *v = funcs->getFlt(s, c.channel);
    ASSERT_NE(v, nullptr) << c.channel;
    EXPECT_EQ(*v, c.value) << c.channel;
  }
  EXPECT_EQ(funcs->getFlt(s, "Unknown"), nullptr);
  // This surface has neither an envelope nor a texture on its colour, and both are told as null.
  EXPECT_EQ(funcs->getEnv(s, "Color"), nullptr);
  EXPECT_EQ(funcs->getTex(s, "Color"), nullptr);
}

// A surface stores only the image's name, and the id is looked up in the host's list when asked.
// Three cases give null: a name that is not in the list, a surface with no image set, and a
// channel that is unknown.
TEST_F(SurfaceFunctions, GetImgFindsTheImagesByName) {
  Image sky;
  sky.name = "sky";
  sky.width = sky.height = 1;
  sky.rgba = {1, 1, 1, 1};
  LWImageID skyId = host.images().add(sky);
  wood->reflectionImage = "sky";
  wood->refractionImage = "missing";
  LWSurfaceID s = surfaceHandle(*wood);
  EXPECT_EQ(funcs->getImg(s, "ReflectionImage"), skyId);
  EXPECT_EQ(funcs->getImg(s, "RefractionImage"), nullptr);
  EXPECT_EQ(funcs->getImg(surfaceHandle(*metal), "ReflectionImage"), nullptr);
  EXPECT_EQ(funcs->getImg(s, "ColorImage"), nullptr);
}

// Asking again gives the same group, so channels a module puts there are found later. Each surface
// has a different group, named after it.
TEST_F(SurfaceFunctions, EachSurfaceHasOneChannelGroup) {
  LWChanGroupID woodGroup = funcs->chanGrp(surfaceHandle(*wood));
  ASSERT_NE(woodGroup, nullptr);
  EXPECT_EQ(funcs->chanGrp(surfaceHandle(*wood)), woodGroup);
  EXPECT_NE(funcs->chanGrp(surfaceHandle(*metal)), woodGroup);
  EXPECT_EQ(groupFromHandle(woodGroup)->name, "Wood");
  EXPECT_EQ(funcs->chanGrp(nullptr), nullptr);
}

} // namespace
} // namespace umbrafold::host
