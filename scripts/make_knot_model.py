#!/usr/bin/env python3
"""Writes scenes/models/knot.glb: the demo scene's model.

A (2, 3) torus knot tube on a slender stand, in glTF 2.0 binary form: two
meshes ("Knot", "Stand") with metallic-roughness materials ("Copper",
"Steel"), each on its own node. The knot's node tilts and lifts it; the stand
reaches up from the ground to the knot's lowest point. Metres, +Y up, the
model's foot at the origin.

Usage: scripts/make_knot_model.py [OUT.glb]   (python3, standard library)
"""
import json
import math
import struct
import sys
from pathlib import Path

KNOT_P, KNOT_Q = 2, 3
KNOT_SCALE = 0.3  # the curve's outer radius is 3: about 0.9 m
TUBE_RADIUS = 0.12
ALONG, AROUND = 144, 12  # tube segments: 3456 triangles
KNOT_CENTRE_HEIGHT = 1.55
KNOT_TILT = math.radians(-35)  # about X: its axis leans up, towards +Z
KNOT_TURN = math.radians(20)  # then about Y
POST_RADIUS, BASE_RADIUS, BASE_HEIGHT = 0.035, 0.32, 0.04
STAND_SEGMENTS = 20


# ---- vectors and quaternions -------------------------------------------------

def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0]]


def normalize(a):
    return scale(a, 1 / math.sqrt(dot(a, a)))


def axis_angle(axis, angle):
    s = math.sin(angle / 2)
    return [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2)]


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz]


def rotate(q, v):
    u, w = q[:3], q[3]
    t = scale(cross(u, v), 2)
    return add(add(v, scale(t, w)), cross(u, t))


# ---- meshes ------------------------------------------------------------------

class Mesh:
    def __init__(self):
        self.points, self.normals, self.triangles = [], [], []

    def quad(self, a, b, c, d):  # counter-clockwise seen from outside
        self.triangles += [(a, b, c), (a, c, d)]


def knot_curve(t):
    r = 2 + math.cos(KNOT_Q * t)
    return [r * math.cos(KNOT_P * t) * KNOT_SCALE,
            r * math.sin(KNOT_P * t) * KNOT_SCALE,
            -math.sin(KNOT_Q * t) * KNOT_SCALE]


def knot_mesh():
    mesh = Mesh()
    for i in range(ALONG):
        t = 2 * math.pi * i / ALONG
        here, ahead = knot_curve(t), knot_curve(t + 0.01)
        tangent = normalize(sub(ahead, here))
        # A frame that closes on itself round the loop.
        binormal = normalize(cross(tangent, add(ahead, here)))
        normal = cross(binormal, tangent)
        for j in range(AROUND):
            a = 2 * math.pi * j / AROUND
            out = add(scale(normal, math.cos(a)), scale(binormal, math.sin(a)))
            mesh.points.append(add(here, scale(out, TUBE_RADIUS)))
            mesh.normals.append(out)
    for i in range(ALONG):
        for j in range(AROUND):
            def at(ii, jj):
                return (ii % ALONG) * AROUND + jj % AROUND
            mesh.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j))
    return mesh


def add_cylinder(mesh, radius, bottom, top, centre):
    """A closed cylinder standing on the XZ plane."""
    ring = []
    for y, cap_normal in ((bottom, [0, -1, 0]), (top, [0, 1, 0])):
        side, cap = [], []
        for k in range(STAND_SEGMENTS):
            a = 2 * math.pi * k / STAND_SEGMENTS
            out = [math.cos(a), 0, -math.sin(a)]  # counter-clockwise from above
            p = [centre[0] + radius * out[0], y, centre[2] + radius * out[2]]
            side.append(len(mesh.points))
            mesh.points.append(p)
            mesh.normals.append(out)
            cap.append(len(mesh.points))
            mesh.points.append(p)
            mesh.normals.append(cap_normal)
        ring.append((side, cap))
    (side0, cap0), (side1, cap1) = ring
    n = STAND_SEGMENTS
    for k in range(n):
        mesh.quad(side0[k], side0[(k + 1) % n], side1[(k + 1) % n], side1[k])
    for k in range(1, n - 1):
        mesh.triangles.append((cap1[0], cap1[k], cap1[k + 1]))
        mesh.triangles.append((cap0[0], cap0[k + 1], cap0[k]))


def knot_placement():
    rotation = quat_mul(axis_angle([0, 1, 0], KNOT_TURN),
                        axis_angle([1, 0, 0], KNOT_TILT))
    return rotation, [0, KNOT_CENTRE_HEIGHT, 0]


def stand_mesh(knot):
    """A base disc and a post up to the knot's lowest point."""
    rotation, offset = knot_placement()
    lowest = min((add(rotate(rotation, p), offset) for p in knot.points),
                 key=lambda p: p[1])
    mesh = Mesh()
    add_cylinder(mesh, BASE_RADIUS, 0, BASE_HEIGHT, [lowest[0], 0, lowest[2]])
    add_cylinder(mesh, POST_RADIUS, BASE_HEIGHT, lowest[1] + TUBE_RADIUS / 2,
                 lowest)
    return mesh


def check_outward(mesh):
    """Every triangle faces away from the mesh's inside: positive volume."""
    volume = sum(dot(mesh.points[a], cross(mesh.points[b], mesh.points[c]))
                 for a, b, c in mesh.triangles)
    assert volume > 0, "triangles face inwards"


# ---- glTF --------------------------------------------------------------------

class Writer:
    def __init__(self):
        self.buffer = bytearray()
        self.views, self.accessors = [], []

    def add(self, data, target, count, kind, component, bounds=None):
        while len(self.buffer) % 4:
            self.buffer.append(0)
        self.views.append({"buffer": 0, "byteOffset": len(self.buffer),
                           "byteLength": len(data), "target": target})
        self.buffer += data
        accessor = {"bufferView": len(self.views) - 1, "componentType": component,
                    "count": count, "type": kind}
        if bounds:
            accessor["min"], accessor["max"] = bounds
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def vec3s(self, values, with_bounds):
        data = b"".join(struct.pack("<3f", *v) for v in values)
        bounds = None
        if with_bounds:
            floats = [struct.unpack("<3f", struct.pack("<3f", *v)) for v in values]
            bounds = ([min(v[i] for v in floats) for i in range(3)],
                      [max(v[i] for v in floats) for i in range(3)])
        return self.add(data, 34962, len(values), "VEC3", 5126, bounds)

    def primitive(self, mesh, material):
        assert len(mesh.points) < 65536
        indices = [i for t in mesh.triangles for i in t]
        return {"attributes": {"POSITION": self.vec3s(mesh.points, True),
                               "NORMAL": self.vec3s(mesh.normals, False)},
                "indices": self.add(struct.pack(f"<{len(indices)}H", *indices),
                                    34963, len(indices), "SCALAR", 5123),
                "material": material}


def material(name, colour, metallic, roughness):
    return {"name": name, "pbrMetallicRoughness": {
        "baseColorFactor": colour + [1.0], "metallicFactor": metallic,
        "roughnessFactor": roughness}}


def glb(knot, stand):
    w = Writer()
    rotation, offset = knot_placement()
    document = {
        "asset": {"version": "2.0", "generator": "scripts/make_knot_model.py"},
        "scene": 0,
        "scenes": [{"name": "Knot on a stand", "nodes": [0, 1]}],
        "nodes": [
            {"name": "Knot", "mesh": 0, "rotation": rotation,
             "translation": offset},
            {"name": "Stand", "mesh": 1}],
        "meshes": [{"name": "Knot", "primitives": [w.primitive(knot, 0)]},
                   {"name": "Stand", "primitives": [w.primitive(stand, 1)]}],
        "materials": [material("Copper", [0.85, 0.42, 0.22], 0.2, 0.3),
                      material("Steel", [0.55, 0.56, 0.58], 0.9, 0.35)],
    }
    document["bufferViews"] = w.views
    document["accessors"] = w.accessors
    document["buffers"] = [{"byteLength": len(w.buffer)}]
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    data = bytes(w.buffer) + b"\0" * (-len(w.buffer) % 4)
    total = 12 + 8 + len(text) + 8 + len(data)
    return (struct.pack("<4sII", b"glTF", 2, total) +
            struct.pack("<I4s", len(text), b"JSON") + text +
            struct.pack("<I4s", len(data), b"BIN\0") + data)


def main():
    root = Path(__file__).resolve().parent.parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "scenes/models/knot.glb"
    knot = knot_mesh()
    stand = stand_mesh(knot)
    check_outward(knot)
    check_outward(stand)
    out.write_bytes(glb(knot, stand))
    print(f"wrote {out}: {len(knot.triangles) + len(stand.triangles)} triangles")


if __name__ == "__main__":
    main()
