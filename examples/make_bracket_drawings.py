#!/usr/bin/python3
"""Writes bracket_A.svg / bracket_B.svg, an A4-landscape drawing of a bent mounting
bracket with a title block, and the same two drawings as bracket_A.pdf / bracket_B.pdf
(through rsvg-convert). Revision B moves the right-hand hole 10 mm to the right,
changes its position dimension from 60 to 70 and adds a note. Run from this folder."""
import subprocess

REVISIONS = {
    "A": {"hole_x": 140, "dim_text": "60", "note": None, "date": "2026-11-02"},
    "B": {"hole_x": 150, "dim_text": "70", "note": "NOTE 1: BREAK ALL SHARP EDGES 0.5 MM", "date": "2026-12-14"},
}

# Part geometry in millimetres on the sheet (origin top-left, as SVG counts).
LEFT, TOP, RIGHT, BOTTOM = 60, 40, 220, 120
FLANGE_W, FLANGE_H = 40, 40  # the bent-up flange at the right end, seen from the front


def drawing(rev):
    r = REVISIONS[rev]
    hx = r["hole_x"]
    s = []
    add = s.append
    add('<?xml version="1.0" encoding="UTF-8"?>')
    add('<svg xmlns="http://www.w3.org/2000/svg" width="297mm" height="210mm" viewBox="0 0 297 210">')
    add('<rect x="0" y="0" width="297" height="210" fill="white"/>')
    add('<g fill="none" stroke="black" stroke-width="0.35">')
    # Sheet border and title block.
    add('<rect x="10" y="10" width="277" height="190"/>')
    add('<rect x="187" y="170" width="100" height="30"/>')
    add('<line x1="187" y1="180" x2="287" y2="180"/><line x1="187" y1="190" x2="287" y2="190"/>')
    add('<line x1="237" y1="180" x2="237" y2="200"/>')
    # The plate with its two holes and the flange.
    add(f'<path d="M {LEFT} {TOP} H {RIGHT} V {BOTTOM} H {LEFT} Z" stroke-width="0.7"/>')
    add(f'<circle cx="80" cy="80" r="6" stroke-width="0.7"/>')
    add(f'<circle cx="{hx}" cy="80" r="6" stroke-width="0.7"/>')
    add(f'<rect x="{RIGHT}" y="{TOP}" width="8" height="{BOTTOM - TOP}" stroke-width="0.7"/>')
    add('</g>')
    # Centre lines of the holes.
    add('<g fill="none" stroke="black" stroke-width="0.18" stroke-dasharray="6 1.5 1 1.5">')
    for cx in (80, hx):
        add(f'<line x1="{cx - 10}" y1="80" x2="{cx + 10}" y2="80"/><line x1="{cx}" y1="70" x2="{cx}" y2="90"/>')
    add('</g>')
    # Dimensions: overall length, height, and the right hole's distance from the left hole.
    add('<g fill="none" stroke="black" stroke-width="0.18">')
    add(f'<line x1="{LEFT}" y1="{BOTTOM + 3}" x2="{LEFT}" y2="{BOTTOM + 17}"/>')
    add(f'<line x1="{RIGHT}" y1="{BOTTOM + 3}" x2="{RIGHT}" y2="{BOTTOM + 17}"/>')
    add(f'<line x1="{LEFT}" y1="{BOTTOM + 14}" x2="{RIGHT}" y2="{BOTTOM + 14}"/>')
    add(f'<line x1="80" y1="{TOP - 3}" x2="80" y2="{TOP - 17}"/>')
    add(f'<line x1="{hx}" y1="{TOP - 3}" x2="{hx}" y2="{TOP - 17}"/>')
    add(f'<line x1="80" y1="{TOP - 14}" x2="{hx}" y2="{TOP - 14}"/>')
    add(f'<line x1="{LEFT - 3}" y1="{TOP}" x2="{LEFT - 17}" y2="{TOP}"/>')
    add(f'<line x1="{LEFT - 3}" y1="{BOTTOM}" x2="{LEFT - 17}" y2="{BOTTOM}"/>')
    add(f'<line x1="{LEFT - 14}" y1="{TOP}" x2="{LEFT - 14}" y2="{BOTTOM}"/>')
    add('</g>')
    add('<g font-family="DejaVu Sans" font-size="5" fill="black" text-anchor="middle">')
    add(f'<text x="{(LEFT + RIGHT) / 2}" y="{BOTTOM + 12}">160</text>')
    add(f'<text x="{(80 + hx) / 2}" y="{TOP - 16}">{r["dim_text"]}</text>')
    add(f'<text x="{LEFT - 16}" y="{(TOP + BOTTOM) / 2}" transform="rotate(-90 {LEFT - 16} {(TOP + BOTTOM) / 2})">80</text>')
    add('<text x="80" y="96">&#216;12</text>')
    add(f'<text x="{hx}" y="96">&#216;12</text>')
    add('</g>')
    add('<g font-family="DejaVu Sans" font-size="4" fill="black">')
    add('<text x="190" y="177">TITLE: MOUNTING BRACKET</text>')
    add('<text x="190" y="187">DWG NO. TV-1001</text>')
    add(f'<text x="240" y="187">REV {rev}</text>')
    add('<text x="190" y="197">MATERIAL: S235 2 MM</text>')
    add(f'<text x="240" y="197">DATE {r["date"]}</text>')
    if r["note"]:
        add(f'<text x="20" y="160">{r["note"]}</text>')
    add('</g>')
    add('</svg>')
    return "\n".join(s) + "\n"


for rev in REVISIONS:
    with open(f"bracket_{rev}.svg", "w") as f:
        f.write(drawing(rev))
    subprocess.run(["rsvg-convert", "-f", "pdf", "-o", f"bracket_{rev}.pdf", f"bracket_{rev}.svg"], check=True)
