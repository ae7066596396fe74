#!/usr/bin/env python3
"""Writes the 3-D view's plain models as ASCII STL files beside this script.

Q6.stl  the camera: a body 120 x 80 x 60 mm behind its front face (z <= 0) and a lens 40 mm square
        ahead of it, whose front face is a fan around (0, 0, 100); millimetres, camera frame.
agv.stl the vehicle: a body 1200 x 800 x 300 mm behind the camera's position (x <= 0) and a mast
        150 mm wide rising to 1800 mm at its front; millimetres, vehicle frame (z up).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def box(x0, x1, y0, y1, z0, z1):
    """The twelve triangles of an axis-aligned box, wound outwards."""
    c = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    triangles = []
    for a, b, e, d in quads:
        triangles.append((c[a], c[b], c[e]))
        triangles.append((c[a], c[e], c[d]))
    return triangles


def lens():
    """A square tube from z = 0 to z = 100 whose front is a fan around the centre (0, 0, 100)."""
    back = [(-20, -20, 0), (20, -20, 0), (20, 20, 0), (-20, 20, 0)]
    front = [(x, y, 100) for x, y, _ in back]
    triangles = []
    for i in range(4):
        j = (i + 1) % 4
        triangles.append((back[i], back[j], front[j]))
        triangles.append((back[i], front[j], front[i]))
        triangles.append(((0, 0, 100), front[i], front[j]))
    return triangles


def normal(a, b, c):
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    length = sum(x * x for x in n) ** 0.5 or 1.0
    return [x / length for x in n]


def write(name, triangles):
    lines = ["solid %s" % name]
    for a, b, c in triangles:
        lines.append("  facet normal %g %g %g" % tuple(normal(a, b, c)))
        lines.append("    outer loop")
        for p in (a, b, c):
            lines.append("      vertex %g %g %g" % p)
        lines.append("    endloop")
        lines.append("  endfacet")
    lines.append("endsolid %s" % name)
    with open(os.path.join(HERE, name + ".stl"), "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    write("Q6", box(-60, 60, -40, 40, -60, 0) + lens())
    write("agv", box(-1200, 0, -400, 400, 0, 300) + box(-150, 0, -75, 75, 300, 1800))
    return 0


if __name__ == "__main__":
    sys.exit(main())
