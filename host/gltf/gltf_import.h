// Importing glTF 2.0 files (.gltf with its buffers, or .glb) into a scene:
// meshes become objects, materials surfaces, and optionally cameras and
// punctual lights become cameras and lights.
//
// Coordinates: glTF is right-handed (+Y up, +Z towards the viewer, cameras
// and lights look along their local -Z); the scene is left-handed (+Z
// forward). The import mirrors Z: a glTF point (x, y, z) becomes (x, y, -z)
// and a glTF transform A becomes S A S with S = diag(1, 1, -1). A node moved
// to +X stays at +X, and a camera or light looking down glTF's -Z looks down
// our +Z, its right and up unchanged. Since the mirror turns every triangle
// inside out, triangles are wound the other way round, so that
// cross(p1 - p0, p2 - p0) still faces outwards.
//
// Nodes are flattened: each object, camera and light carries its node's
// world transform. Where that is a pure translation, rotation and positive
// scale it becomes the item's transform key; otherwise (shear, mirror) the
// rotation and scale are baked into the points and the key keeps the
// translation only.
//
// Materials map to the host's simple model: base colour factor -> colour;
// diffuse = 1 - metallic; specular = metallic + 0.5 (1 - metallic)
// (1 - roughness); glossiness = 1 - roughness; colour highlights = metallic;
// mirror = metallic (1 - roughness); KHR_materials_transmission ->
// transparency with the refractive index of KHR_materials_ior (1.5 without
// it) and colour filter, otherwise an alpha-blended material's transparency
// is 1 - alpha (masked: fully transparent below the cutoff); the largest
// emissive factor component (times KHR_materials_emissive_strength) ->
// luminosity. Textures are not imported. Triangles without a material get
// the host's default surface values, on a surface named "Default".
//
// Lights (KHR_lights_punctual): directional -> distant, point -> point, spot
// -> spot with the outer cone as cone angle and outer - inner as soft edge.
// glTF gives light in photometric units, candela for point and spot lights
// and lux for directional ones; the host's intensity is the light that
// falls on a surface facing the light, 1 lighting it fully. An illuminance
// of 10 lux is taken as intensity 1 (a 40 cd lamp, a household bulb, lights
// a table 2 m away fully). Point and spot lights fall off with the inverse
// square of the distance, like glTF's; the nominal falloff distance is
// glTF's range (1 m without one) and the intensity is the light's candela
// over that distance squared, over 10: a light of I cd lights a point d
// metres away with I / (10 d^2). A directional light of E lux has intensity
// E / 10. lightIntensityScale (intensity per lux) sets that 1/10. glTF's
// cut-off at the range is not kept.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/scene/scene.h"

namespace umbrafold::host {

// A glTF file that cannot be read or is corrupt; what() names the file and
// the reason.
class GltfError : public std::runtime_error {
public:
  GltfError(std::string path, std::string reason);
  const std::string &path() const { return path_; }
  const std::string &reason() const { return reason_; }

private:
  std::string path_, reason_;
};

struct GltfImportOptions {
  bool cameras = true;
  bool lights = true;
  // Our light intensity per glTF lux (candela at 1 m for point and spot).
  double lightIntensityScale = 0.1;
  // Surfaces are named after their materials, made unique within the file
  // ("Paint", "Paint (2)"). A name that the scene already has normally gets
  // the next free number; with reuseSurfaces the scene's surface is used as
  // it is instead (for scenes that keep their own surface settings).
  bool reuseSurfaces = false;
};

struct GltfImportSummary {
  std::vector<LWItemID> objects, lights, cameras;
  std::vector<std::string> surfaces; // the surfaces the objects use
  std::vector<std::string> warnings; // what was skipped, and why
};

// Imports the default scene of the file at path (all root nodes when it
// names none). Every mesh node becomes an object named after the node, its
// file name the path + "#" + the mesh name. Triangle primitives are
// imported; other primitive kinds, sparse accessors, orthographic cameras
// and unknown light types are skipped with a warning. A file that brings no
// mesh adds nothing and says so in a warning.
//
// Throws GltfError for a missing, unreadable or corrupt file, including
// accessors that reach past their buffers and indices past their vertices,
// and for one that would add more than 2^26 points; the scene is then
// unchanged.
GltfImportSummary importGltf(const std::string &path, Scene &scene,
                             const GltfImportOptions &options = {});
// The same for glTF content in memory, named name in messages.
GltfImportSummary importGltf(std::span<const unsigned char> bytes,
                             const std::string &name, Scene &scene,
                             const GltfImportOptions &options = {});

// Merges every mesh of the file's default scene into object, appended to
// the geometry it has: each node's whole transform is baked into its
// points, so that the object's own transform places the model as one piece.
// Surfaces are made from the materials as importGltf makes them (with
// reuseSurfaces, those the scene has are taken as they are) and added to
// the object's list; weight maps the object has get weight 0 for the new
// points; an object without a file name gets the path. Cameras and lights
// are not imported. summary.objects holds the object alone.
//
// Throws GltfError as importGltf does, and "no meshes" when the scene holds
// no triangles; object and scene are then unchanged.
GltfImportSummary importGltfInto(const std::string &path, Scene &scene,
                                 Object &object,
                                 const GltfImportOptions &options = {});
// The same for glTF content in memory (a .glb, or a .gltf with data URIs:
// it reads no other file); name stands for it in messages and file names.
GltfImportSummary importGltfInto(std::span<const unsigned char> bytes,
                                 const std::string &name, Scene &scene,
                                 Object &object,
                                 const GltfImportOptions &options = {});

} // namespace umbrafold::host
