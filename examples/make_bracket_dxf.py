#!/usr/bin/python3
"""Writes bracket_A.dxf and bracket_B.dxf, the bracket drawing pair as DXF (needs
python3-ezdxf). The revisions differ as the SVG pair does: the right-hand hole moves
10 mm to the right with its label, its dimension changes from 60 to 70, a note is
added, and the title block says REV B with a new date. Units are millimetres on an
A4 landscape sheet (297 x 210)."""

import os
import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def hole(msp, x, y):
    msp.add_circle((x, y), 6)
    msp.add_line((x - 9, y), (x + 9, y))
    msp.add_line((x, y - 9), (x, y + 9))
    msp.add_text("%%c12", height=3.5).set_placement((x - 5, y - 15))


def drawing(rev):
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4  # millimetres
    msp = doc.modelspace()
    msp.add_lwpolyline([(10, 10), (287, 10), (287, 200), (10, 200)], close=True)
    # The bracket: a plate with a bent flange on the right.
    msp.add_lwpolyline([(60, 70), (220, 70), (220, 150), (60, 150)], close=True)
    msp.add_line((210, 70), (210, 150))
    right = 140 if rev == "A" else 150
    hole(msp, 80, 110)
    hole(msp, right, 110)
    # Dimension from the left hole to the right one, drawn as plain lines and text.
    msp.add_line((80, 116), (80, 165))
    msp.add_line((right, 116), (right, 165))
    msp.add_line((80, 162), (right, 162))
    msp.add_text("60" if rev == "A" else "70", height=3.5).set_placement(((80 + right) / 2 - 3, 164))
    msp.add_line((60, 60), (220, 60))
    msp.add_text("160", height=3.5).set_placement((135, 55))
    msp.add_text("80", height=3.5).set_placement((45, 108))
    if rev == "B":
        msp.add_text("NOTE 1: BREAK ALL SHARP EDGES 0.5 MM", height=3).set_placement((20, 40))
    # Title block.
    msp.add_lwpolyline([(187, 10), (287, 10), (287, 40), (187, 40)], close=True)
    msp.add_line((187, 30), (287, 30))
    msp.add_line((187, 20), (287, 20))
    msp.add_line((237, 10), (237, 30))
    msp.add_text("TITLE: MOUNTING BRACKET", height=3).set_placement((190, 33))
    msp.add_text("DWG NO. TV-1001", height=3).set_placement((190, 23))
    msp.add_text("REV " + rev, height=3).set_placement((240, 23))
    msp.add_text("MATERIAL: S235 2 MM", height=3).set_placement((190, 13))
    msp.add_text("DATE 2026-11-02" if rev == "A" else "DATE 2026-12-14", height=3).set_placement((240, 13))
    doc.saveas(os.path.join(HERE, "bracket_%s.dxf" % rev))


if __name__ == "__main__":
    drawing("A")
    drawing("B")
