/*
 * Copies a shaded spot field by field into the host's micropolygon and works out the two dominant
 * axes that a spot does not carry. The world axis comes straight from the geometric normal. The
 * object axis comes from the polygon's own vertices when the object's mesh can be had, and
 * otherwise from the world transform's columns. Both end in dominantAxis, so they share its tie
 * rule.
 */
#include "params/micropolygon.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "module/host_services.h"
#include "params/param_services.h"

namespace umbrafold {

namespace {

// A fixed-size copy the compiler does in place: std::copy of these arrays
// became a library call for each, six times for every shaded spot.
template <typename T, size_t N> void copyArray(T (&to)[N], const T (&from)[N]) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(to, from, sizeof to);
}

Vec3 basePosition(LWMeshInfo *mesh, LWPntID point) {
  LWFVector p = {0.0f, 0.0f, 0.0f};
  mesh->pntBasePos(mesh, point, p);
  return Vec3{p[0], p[1], p[2]};
}

// Column k of a row-major 3 x 3 transform: elements k, k + 3, k + 6.
Vec3 column(const double (&m)[9], int k) {
  return Vec3{m[k], m[k + 3], m[k + 6]};
}

// The axis of the object's polygon normal, read from the object's mesh.
bool polygonAxis(const LWShaderAccess &sa, int &axis) {
  const LWObjectInfo *objects = hostServices().objectInfo;
  if (!objects || !objects->meshInfo || !sa.polygon)
    return false;
  LWMeshInfo *mesh = objects->meshInfo(sa.objID, 1);
  if (!mesh)
    return false;
  Vec3 normal;
  // The result is kept in a local so that the mesh is destroyed on both outcomes; axis is written
  // only on success, which lets the caller fall back.
  const bool found = polygonNormal(mesh, sa.polygon, normal);
  if (mesh->destroy)
    mesh->destroy(mesh);
  if (found)
    axis = dominantAxis(normal);
  return found;
}

// The object axis, as the world transform's columns turn it, nearest to the
// geometric normal g.
int transformAxis(const double (&wXfrm)[9], const Vec3 &g) {
  // Normalising each column takes the object's scale out of the comparison, so a stretched axis
  // does not win by its length alone.
  Vec3 alignment;
  alignment.x = std::fabs(dot(normalized(column(wXfrm, 0)), g));
  alignment.y = std::fabs(dot(normalized(column(wXfrm, 1)), g));
  alignment.z = std::fabs(dot(normalized(column(wXfrm, 2)), g));
  return dominantAxis(alignment);
}

} // namespace

int dominantAxis(const Vec3 &v) {
  const double x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
  // Ties fall to the lower axis: (1, 1, 1) gives 0 and (0, 1, 1) gives 1, while (-3, 2, 1) gives 0
  // by its absolute value.
  if (z > x && z > y)
    return 2;
  if (y > x)
    return 1;
  return 0;
}

bool polygonNormal(LWMeshInfo *mesh, LWPolID polygon, Vec3 &normal) {
  if (!mesh || !mesh->polSize || !mesh->polVertex || !mesh->pntBasePos)
    return false;
  const int size = mesh->polSize(mesh, polygon);
  if (size < 3)
    return false;
  const Vec3 p0 = basePosition(mesh, mesh->polVertex(mesh, polygon, 0));
  const Vec3 p1 = basePosition(mesh, mesh->polVertex(mesh, polygon, 1));
  // For a triangle this is vertex 2, for a quad vertex 3, so both edges start at p0.
  const Vec3 last =
      basePosition(mesh, mesh->polVertex(mesh, polygon, size - 1));
  normal = cross(normalized(p1 - p0), normalized(last - p0));
  return true;
}

void fillMicropol(LWMicropol *mp, const LWShaderAccess *sa,
                  LWSurfaceID surface) {
  if (!mp || !sa)
    return;
  *mp = LWMicropol{};
  // The host's initialiser runs on the cleared record and before the copies below, so the spot's
  // values win wherever both set a field.
  const LWVParmFuncs *vparm = paramServices().vparm;
  if (vparm && vparm->initMP)
    vparm->initMP(mp);

  for (int k = 0; k < 3; ++k) {
    mp->oPos[k] = sa->oPos[k];
    mp->wPos[k] = sa->wPos[k];
    mp->oScl[k] = 1.0;
    mp->gNorm[k] = sa->gNorm[k];
    mp->wNorm[k] = sa->wNorm[k];
    // A spot at z = 5 seen from a source at z = 2 gives a ray z of 3.
    mp->ray[k] = sa->wPos[k] - sa->raySource[k];
  }
  mp->bumpHeight = sa->bumpHeight;
  mp->spotSize = sa->spotSize;
  copyArray(mp->raySource, sa->raySource);
  mp->rayLength = sa->rayLength;
  mp->cosine = sa->cosine;
  copyArray(mp->oXfrm, sa->oXfrm);
  copyArray(mp->wXfrm, sa->wXfrm);
  mp->objID = sa->objID;
  copyArray(mp->verts, sa->verts);
  copyArray(mp->weights, sa->weights);
  for (int v = 0; v < 4; ++v)
    copyArray(mp->vertsWPos[v], sa->vertsWPos[v]);
  mp->polNum = sa->polNum;
  mp->illuminate = sa->illuminate;
  mp->rayTrace = sa->rayTrace;
  mp->rayCast = sa->rayCast;
  mp->rayShade = sa->rayShade;
  mp->polygon = sa->polygon;
  mp->srfID = surface;

  const Vec3 g = normalized(Vec3::from(sa->gNorm));
  mp->wAxis = dominantAxis(g);
  if (!polygonAxis(*sa, mp->oAxis))
    mp->oAxis = transformAxis(sa->wXfrm, g);
  mp->spareA = 0;
  mp->spareB = 0;
}

} // namespace umbrafold
