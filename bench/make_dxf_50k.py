#!/usr/bin/env python3
"""Writes a DXF drawing of 50,000 entities for the DXF benchmark: a fixed mix of lines,
arcs, circles, polylines, text and block inserts, placed by a fixed-seed generator so
that every run draws the same file. Usage: make_dxf_50k.py OUT.dxf [COUNT]"""

import random
import sys

MIX = [("LINE", 40), ("ARC", 15), ("CIRCLE", 15), ("POLYLINE", 15), ("TEXT", 10), ("INSERT", 5)]


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    rnd = random.Random(20261222)
    kinds = [k for k, n in MIX for _ in range(n)]
    w = []
    g = lambda code, value: w.append("%3d\n%s\n" % (code, value))
    g(0, "SECTION"); g(2, "HEADER")
    g(9, "$ACADVER"); g(1, "AC1009")
    g(9, "$INSUNITS"); g(70, 4)
    g(0, "ENDSEC")
    g(0, "SECTION"); g(2, "TABLES")
    g(0, "TABLE"); g(2, "LAYER"); g(70, 3)
    for i, (name, color) in enumerate([("0", 7), ("OUTLINE", 1), ("HIDDEN", 5)]):
        g(0, "LAYER"); g(2, name); g(70, 0); g(62, color); g(6, "CONTINUOUS")
    g(0, "ENDTAB")
    g(0, "ENDSEC")
    g(0, "SECTION"); g(2, "BLOCKS")
    g(0, "BLOCK"); g(8, "0"); g(2, "BOLT"); g(70, 0); g(10, 0.0); g(20, 0.0); g(30, 0.0); g(3, "BOLT")
    g(0, "CIRCLE"); g(8, "0"); g(10, 0.0); g(20, 0.0); g(30, 0.0); g(40, 2.0)
    g(0, "LINE"); g(8, "0"); g(10, -3.0); g(20, 0.0); g(30, 0.0); g(11, 3.0); g(21, 0.0); g(31, 0.0)
    g(0, "LINE"); g(8, "0"); g(10, 0.0); g(20, -3.0); g(30, 0.0); g(11, 0.0); g(21, 3.0); g(31, 0.0)
    g(0, "ENDBLK"); g(8, "0")
    g(0, "ENDSEC")
    g(0, "SECTION"); g(2, "ENTITIES")
    size = 2000.0
    for i in range(count):
        kind = rnd.choice(kinds)
        layer = rnd.choice(["0", "OUTLINE", "HIDDEN"])
        x, y = rnd.uniform(0, size), rnd.uniform(0, size * 0.75)
        g(0, kind); g(8, layer)
        if kind == "LINE":
            g(10, x); g(20, y); g(30, 0.0)
            g(11, x + rnd.uniform(-40, 40)); g(21, y + rnd.uniform(-40, 40)); g(31, 0.0)
        elif kind == "CIRCLE":
            g(10, x); g(20, y); g(30, 0.0); g(40, rnd.uniform(0.5, 20))
        elif kind == "ARC":
            g(10, x); g(20, y); g(30, 0.0); g(40, rnd.uniform(0.5, 20))
            g(50, rnd.uniform(0, 360)); g(51, rnd.uniform(0, 360))
        elif kind == "POLYLINE":
            # R12 has no LWPOLYLINE: a 2D POLYLINE with VERTEX entities and SEQEND.
            n = rnd.randint(3, 8)
            g(66, 1); g(10, 0.0); g(20, 0.0); g(30, 0.0); g(70, rnd.choice([0, 1]))
            for _ in range(n):
                g(0, "VERTEX"); g(8, layer)
                g(10, x + rnd.uniform(-30, 30)); g(20, y + rnd.uniform(-30, 30)); g(30, 0.0)
                if rnd.random() < 0.3:
                    g(42, rnd.uniform(-1, 1))
            g(0, "SEQEND"); g(8, layer)
        elif kind == "TEXT":
            g(10, x); g(20, y); g(30, 0.0); g(40, rnd.uniform(1, 6))
            g(1, "T%05d %s" % (i, rnd.choice(["BOLT", "PLATE", "M6x20", "HOLE"])))
            g(50, rnd.choice([0, 0, 0, 90, rnd.uniform(0, 360)]))
        else:
            g(2, "BOLT"); g(10, x); g(20, y); g(30, 0.0)
            s = rnd.uniform(0.5, 3)
            g(41, s); g(42, s); g(50, rnd.uniform(0, 360))
    g(0, "ENDSEC")
    g(0, "EOF")
    with open(out, "w") as f:
        f.write("".join(w))


if __name__ == "__main__":
    main()
