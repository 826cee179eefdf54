// Drawings as CAD programs write them (paper-space sheets, layers switched
// off or frozen, mirrored objects, dimensions, leaders, attributes,
// multileaders, paragraphs, texts alone, fit-point splines, multi-line texts
// with an embedded object, text codes (MIF codes of double-byte pages among
// them), names and texts in code pages, aligned and fitted texts, hatch seed
// points, wide polylines, binary DXF, files without their end mark, names
// that differ from the tables' in letter case), written by ezdxf in the test
// and read by the background's reader; what it draws is compared with
// ezdxf's own query and bounding boxes.

#include "foundation/controls/F_StandardDialogs.h"
#include "project/CADDrawing.h"
#include "project/CADWrapper.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace {

// Writes each drawing into the folder given and prints one line per drawing:
// its name, the counts of what ezdxf takes it apart into (paths: lines,
// polylines, solids, points, splines, the boundary paths and line edges of
// hatches, the outlines of wide polylines' bands; arcs: arcs, circles,
// ellipses, arc edges; texts: texts, multi-line texts, attributes,
// attribute definitions), and their bounding box, of the model's entities
// on layers that are on and thawed only, and of their attributes that are
// visible and on such layers. Lines "point NAME X Y" give points in world
// coordinates that ezdxf worked out, lines "value NAME V" other values.
const char* const CadDrawings = R"PY(
import io, os, re, sys, ezdxf
from ezdxf import bbox, disassemble, recover
from ezdxf.colors import aci2rgb
from ezdxf.entities import BoundaryPathType, EdgeType
from ezdxf.enums import TextEntityAlignment
from ezdxf.math import Vec2, Vec3
from ezdxf.render.mleader import ConnectionSide
from ezdxf.render.trace import TraceBuilder

out = sys.argv[1]
sys.stdout.reconfigure(encoding="utf-8")
KIND = {"LINE": 0, "LWPOLYLINE": 0, "POLYLINE": 0, "SOLID": 0, "TRACE": 0, "POINT": 0, "SPLINE": 0,
        "ARC": 1, "CIRCLE": 1, "ELLIPSE": 1, "TEXT": 2, "MTEXT": 2, "ATTRIB": 2, "ATTDEF": 2}

def closed(e):
    return e.closed if e.dxftype() == "LWPOLYLINE" else e.is_closed

def report(name, doc, fmt="asc", save=True):
    msp = doc.modelspace()
    hidden = {l.dxf.name.upper() for l in doc.layers if l.is_off() or l.is_frozen()}
    shown = [e for e in msp if e.dxf.layer.upper() not in hidden]
    parts = []
    n = [0, 0, 0]
    for e in disassemble.recursive_decompose(shown):
        if e.dxftype() == "ATTRIB" and (e.is_invisible or e.dxf.layer.upper() in hidden):
            continue
        parts.append(e)
        if e.dxftype() == "HATCH":
            for path in e.paths:
                if path.type == BoundaryPathType.POLYLINE:
                    n[0] += 1
                for edge in getattr(path, "edges", []):
                    n[1 if edge.type in (EdgeType.ARC, EdgeType.ELLIPSE) else 0] += 1
        elif e.dxftype() in ("LWPOLYLINE", "POLYLINE") and e.has_width:
            n[0] += 2 if closed(e) else 1
        else:
            n[KIND[e.dxftype()]] += 1
    box = bbox.extents(parts)
    if save:
        doc.saveas(os.path.join(out, name + ".dxf"), fmt=fmt)
    print(name, *n, box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y)

def point(name, p):
    print("point", name, p[0], p[1])

def value(name, v):
    print("value", name, v)

def new(version="R2010"):
    doc = ezdxf.new(version, setup=True)
    return doc, doc.modelspace()

# A model beside a paper-space sheet (the active layout's entities carry
# group 67) and a second sheet (its entities in the block *Paper_Space0).
doc, msp = new()
msp.add_lwpolyline([(143, 100), (723, 100), (723, 400), (143, 400)], close=True)
msp.add_circle((400, 250), 50)
msp.add_line((143, 100), (723, 400))
sheet = doc.layout("Layout1")
sheet.add_lwpolyline([(-36, -20), (813, -20), (813, 580), (-36, 580)], close=True)
sheet.add_text("RITNING", dxfattribs={"height": 10, "insert": (700, 0)})
sheet.add_circle((0, 0), 30)
title = doc.blocks.new("TITLE")
title.add_line((0, 0), (100, 0))
title.add_attdef("NR", (0, 5))
sheet.add_blockref("TITLE", (600, 10)).add_attrib("NR", "A-101", (600, 15))
doc.layouts.new("Blad 2").add_line((0, 0), (1000, 1000))
report("paper", doc)
point("paper_corner", (-36, -20))

# Layers switched off (a negative colour) or frozen, and a reference on a
# frozen layer whose block holds entities of a shown layer.
doc, msp = new()
doc.layers.add("WALLS", color=1)
doc.layers.add("DIMS", color=3).off()
doc.layers.add("FRAME", color=4).freeze()
doc.layers.add("NOTES", color=5).off()
for y in (0, 100, 200):
    msp.add_line((0, y), (300, y), dxfattribs={"layer": "WALLS"})
msp.add_circle((150, 100), 20, dxfattribs={"layer": "DIMS"})
msp.add_lwpolyline([(-50, -50), (350, -50), (350, 250)], dxfattribs={"layer": "FRAME"})
msp.add_text("NOT", dxfattribs={"layer": "NOTES", "height": 5, "insert": (10, 10)})
door = doc.blocks.new("DOOR")
door.add_arc((0, 0), 10, 0, 90)
door.add_line((0, 0), (10, 0), dxfattribs={"layer": "WALLS"})
msp.add_blockref("DOOR", (50, 0), dxfattribs={"layer": "FRAME"})
msp.add_blockref("DOOR", (250, 0), dxfattribs={"layer": "WALLS"})
report("layers", doc)

# Mirrored objects: the extrusion direction (0, 0, -1).
doc, msp = new()
mirrored = {"extrusion": (0, 0, -1)}
arc = msp.add_arc((650.8, 200), 40, 30, 120, dxfattribs=mirrored)
circle = msp.add_circle((500, 300), 25, dxfattribs=mirrored)
lw = msp.add_lwpolyline([(600, 100, 0, 0, 0.5), (700, 100, 0, 0, 0), (700, 150, 0, 0, 0)], format="xyseb",
                        dxfattribs=mirrored)
pl = msp.add_polyline2d([(400, 400), (450, 420), (500, 400)], dxfattribs=mirrored)
mark = doc.blocks.new("MARK")
mark.add_line((0, 0), (30, 0))
ref = msp.add_blockref("MARK", (550, 250), dxfattribs={"extrusion": (0, 0, -1), "rotation": 30})
report("mirrored", doc)
point("arc_start", arc.start_point)
point("arc_end", arc.end_point)
point("circle_centre", circle.ocs().to_wcs(circle.dxf.center))
for i, v in enumerate(lw.vertices_in_wcs()):
    point("lwpolyline_%d" % i, v)
for i, v in enumerate(pl.ocs().to_wcs(v.dxf.location) for v in pl.vertices):
    point("polyline_%d" % i, v)
line = next(iter(ref.virtual_entities()))
point("reference_start", line.dxf.start)
point("reference_end", line.dxf.end)

# Dimensions only: a linear (horizontal and vertical) and an aligned one.
doc, msp = new()
msp.add_linear_dim(base=(0, -100), p1=(0, 0), p2=(1000, 0)).render()
msp.add_linear_dim(base=(1100, 0), p1=(1000, 0), p2=(1000, 800), angle=90).render()
msp.add_aligned_dim(p1=(0, 0), p2=(600, 800), distance=80).render()
report("dimensions", doc)
# The turns of their texts (degrees, group 50), smallest first.
turns = sorted(e.get_rotation() % 360 for d in msp.query("DIMENSION") for e in d.get_geometry_block()
               if e.dxftype() == "MTEXT")
for i, a in enumerate(turns):
    value("dimensions_turn_%d" % i, a)

# Leaders only: straight with an arrowhead, and along a curve.
doc, msp = new()
msp.add_leader([(0, 0), (200, 150), (300, 150)])
msp.add_leader([(400, 0), (500, 100), (600, 50), (700, 100)], dxfattribs={"path_type": 1})
report("leaders", doc)

# A block with attributes referenced twice; one value is invisible.
doc, msp = new()
room = doc.blocks.new("ROOM")
room.add_lwpolyline([(0, 0), (200, 0), (200, 150), (0, 150)], close=True)
room.add_attdef("NAME", (10, 120), dxfattribs={"height": 5})
room.add_attdef("AREA", (10, 100), dxfattribs={"height": 5})
msp.add_blockref("ROOM", (0, 0)).add_auto_attribs({"NAME": "Kontor", "AREA": "30 m2"})
hall = msp.add_blockref("ROOM", (300, 0))
hall.add_auto_attribs({"NAME": "Hall", "AREA": "60 m2"})
hall.attribs[1].is_invisible = True
report("attributes", doc)

# Multileaders only.
doc, msp = new()
for insert, target in (((400, 300), (0, 0)), ((100, 500), (300, 100))):
    ml = msp.add_multileader_mtext("Standard")
    ml.set_content("Fläkt", char_height=2.5)
    ml.add_leader_line(ConnectionSide.left, [Vec2(target)])
    ml.build(insert=Vec2(insert))
report("multileaders", doc)

# Two paragraphs far wider than their reference width of 20 units.
doc, msp = new()
msp.add_mtext("Fläkt och aggregat i rummet på plan två", dxfattribs={
    "char_height": 2.5, "width": 20, "insert": (0, 100), "attachment_point": 1})
msp.add_mtext("Kanaler och spjäll under taket", dxfattribs={
    "char_height": 2.5, "width": 20, "insert": (0, 70), "attachment_point": 1})
report("paragraphs", doc)

# Texts alone.
doc, msp = new()
msp.add_text("PLAN 1", dxfattribs={"height": 2.5, "insert": (0, 0)})
msp.add_text("NORR", dxfattribs={"height": 2.5, "insert": (1000, 600)})
msp.add_text("MITT", dxfattribs={"height": 2.5, "insert": (500, 300), "rotation": 90})
report("texts", doc)

# Splines given by fit points only, without and with end tangents, and
# ezdxf's curves through them.
for name, tangents in (("spline", None), ("spline_tangents", ((1, 0), (0, -1)))):
    doc, msp = new()
    spline = msp.add_spline(fit_points=[(0, 0), (2, 3), (4, 0), (6, 3)])
    if tangents:
        spline.dxf.start_tangent, spline.dxf.end_tangent = tangents
    report(name, doc)
    for i, v in enumerate(spline.flattening(0.001)):
        point("%s_%d" % (name, i), v)

# A plan of the current format: its multi-line text ends in an embedded
# object (the form of a text in columns, here one).
doc, msp = new("R2018")
msp.add_lwpolyline([(0, 0), (5000, 0), (5000, 3600), (0, 3600)], close=True)
mtext = msp.add_mtext_static_columns(["Kontor 12"], width=2000, gutter_width=0, height=500,
                                     dxfattribs={"insert": (2500, 1800), "char_height": 250})
report("embedded", doc)
point("embedded_insert", mtext.dxf.insert)
value("embedded_height", mtext.dxf.char_height)

# Attributes of references on a layer switched off and on a frozen one (on a
# shown layer themselves), an invisible one, one on a layer switched off,
# and an attribute definition standing in the model.
doc, msp = new()
doc.layers.add("OFF").off()
doc.layers.add("FROZEN").freeze()
doc.layers.add("LABELS_OFF").off()
tag = doc.blocks.new("TAG")
tag.add_lwpolyline([(0, 0), (400, 0), (400, 200), (0, 200)], close=True)
for t, y in (("NAME", 150), ("NOTE", 100), ("CODE", 50)):
    tag.add_attdef(t, (10, y), dxfattribs={"height": 30})
pump = msp.add_blockref("TAG", (0, 0))
pump.add_auto_attribs({"NAME": "Pump", "NOTE": "dold", "CODE": "P-1"})
pump.get_attrib("NOTE").is_invisible = True
pump.get_attrib("CODE").dxf.layer = "LABELS_OFF"
for layer, x in (("OFF", 3000), ("FROZEN", 6000)):
    ref = msp.add_blockref("TAG", (x, 0), dxfattribs={"layer": layer})
    ref.add_auto_attribs({"NAME": "Fläkt", "NOTE": "-", "CODE": "F-1"})
    for attrib in ref.attribs:
        attrib.dxf.layer = "0"
msp.add_attdef("RUMNR", (100, 300), dxfattribs={"height": 40})
report("attributes_hidden", doc)

# Text codes: "\U+XXXX" in a text, in multi-line texts and (written so by a
# drawing of release 2000 for a letter outside its code page) in a layer's
# name; paragraphs, a column break and a code no program defines.
doc, msp = new("R2000")
doc.layers.add("Väggar Ω")
for i, (text, y) in enumerate(((r"Maskin \U+00C4 3\PRad 2", 1000), (r"Kolumn 1\NKolumn 2", 700),
                               (r"Lager\Z 7", 400))):
    point("codes_%d" % i, msp.add_mtext(text, dxfattribs={"insert": (0, y), "char_height": 50}).dxf.insert)
point("codes_3", msp.add_text(r"Yta 12 m\U+00B2", dxfattribs={"insert": (0, 0), "height": 50,
                                                              "layer": "Väggar Ω"}).dxf.insert)
report("codes", doc)

# Aligned and fitted texts.
doc, msp = new()
for text, p1, p2, align in (("ALIGNED", (0, 0), (1000, 0), TextEntityAlignment.ALIGNED),
                            ("FIT", (0, 300), (1000, 300), TextEntityAlignment.FIT),
                            ("SNETT", (0, 600), (600, 1400), TextEntityAlignment.FIT)):
    t = msp.add_text(text, dxfattribs={"height": 50}).set_placement(p1, p2, align)
    point(text + "_1", t.dxf.insert)
    point(text + "_2", t.dxf.align_point)
    value(text + "_height", t.dxf.height)
    box = bbox.extents([t])
    value(text + "_x1", box.extmin.x)
    value(text + "_x2", box.extmax.x)
report("aligned", doc)

# Hatches with seed points: a polyline boundary and one of edges.
doc, msp = new()
hatch = msp.add_hatch()
hatch.paths.add_polyline_path([(0, 0), (100, 0), (100, 100), (0, 100)], is_closed=True)
hatch.set_seed_points([(50, 50), (500, 500)])
hatch = msp.add_hatch()
edges = hatch.paths.add_edge_path()
edges.add_line((200, 0), (300, 0))
edges.add_arc((250, 0), 50, 0, 180)
hatch.set_seed_points([(250, 10), (-400, -400)])
report("hatch_seeds", doc)

# Wide polylines: a constant width, tapering widths around a closed one, an
# old-style one with default widths; the corners of ezdxf's bands.
doc, msp = new()
msp.add_lwpolyline([(0, 0), (1000, 0), (1000, 600)], dxfattribs={"const_width": 50})
msp.add_lwpolyline([(0, 1000, 0, 40), (800, 1000, 40, 80), (800, 1500, 80, 0)], format="xyse", close=True)
msp.add_polyline2d([(1500, 0), (2000, 300), (1500, 600)],
                   dxfattribs={"default_start_width": 30, "default_end_width": 30})
report("wide", doc)
for i, e in enumerate(msp):
    for k, face in enumerate(TraceBuilder.from_polyline(e).faces_wcs(e.ocs(), 0)):
        for j, v in enumerate(face):
            point("wide_%d_%d_%d" % (i, k, j), v)

# Pictures only.
doc, msp = new()
msp.add_image(doc.add_image_def(filename="plan.png", size_in_pixel=(640, 480)), insert=(0, 0),
              size_in_units=(6.4, 4.8))
doc.saveas(os.path.join(out, "pictures.dxf"))

# The same drawing as binary and as text DXF, of the current format (codes of
# two bytes) and of release 12 (codes of one byte).
for version in ("R2018", "R12"):
    doc, msp = new(version)
    doc.layers.add("WALLS", color=1)
    msp.add_line((0, 0), (1000, 500), dxfattribs={"layer": "WALLS"})
    msp.add_circle((300, 300), 120)
    msp.add_text("Fläkt", dxfattribs={"height": 40, "insert": (100, 600)})
    msp.add_polyline2d([(0, 0), (200, 50), (400, 0)])
    report("binary_" + version, doc, "bin")
    report("text_" + version, doc)

# A plan as a free CAD program writes it, its white layer of colour 7 and
# true colour white: an outline, a hatch, a dimension and a text on it; a
# line of true colour white on a red layer, a very light grey line, a line
# of colour 7, a red and a yellow line; ezdxf's box of each.
doc, msp = new()
doc.layers.add("VAGGAR", color=7).dxf.true_color = 0xFFFFFF
doc.layers.add("AXLAR", color=1)
white = {"layer": "VAGGAR"}
hatch = msp.add_hatch(color=256, dxfattribs=white)
hatch.paths.add_polyline_path([(500, 0), (700, 0), (700, 300), (500, 300)], is_closed=True)
dim = msp.add_linear_dim(base=(0, -400), p1=(0, -300), p2=(400, -300), dxfattribs=white)
dim.render()
cases = {
    "white_layer": msp.add_lwpolyline([(0, 0), (400, 0), (400, 300), (0, 300)], close=True, dxfattribs=white),
    "white_hatch": hatch,
    "white_dimension": dim.dimension,
    "white_text": msp.add_text("VIT", dxfattribs={"layer": "VAGGAR", "height": 60, "insert": (1100, -400)}),
    "true_white": msp.add_line((800, 0), (1000, 300), dxfattribs={"layer": "AXLAR", "true_color": 0xFFFFFF}),
    "light_grey": msp.add_line((1100, 0), (1300, 300), dxfattribs={"true_color": 0xF5F5F5}),
    "index_7": msp.add_line((1400, 0), (1600, 300), dxfattribs={"color": 7}),
    "red": msp.add_line((500, -400), (700, -300), dxfattribs={"layer": "AXLAR"}),
    "yellow": msp.add_line((800, -400), (1000, -300), dxfattribs={"color": 2}),
}
report("white", doc)
for name, e in cases.items():
    box = bbox.extents([e])
    point(name + "_min", box.extmin)
    point(name + "_max", box.extmax)

# The special codes of degree, diameter, plus-minus and percent in
# multi-line texts (lower and upper case), a dimension's text, an attribute
# and a multileader's text.
doc, msp = new()
codes = "30%%d %%c400 %%p0,1 100%%%"
msp.add_mtext(codes, dxfattribs={"insert": (0, 0), "char_height": 50})
msp.add_mtext(codes.upper(), dxfattribs={"insert": (0, 200), "char_height": 50})
msp.add_linear_dim(base=(0, -400), p1=(0, -300), p2=(400, -300), text=codes).render()
tag = doc.blocks.new("TAG")
tag.add_attdef("KOD", (0, 0), dxfattribs={"height": 50})
msp.add_blockref("TAG", (0, 600)).add_auto_attribs({"KOD": codes.upper()})
ml = msp.add_multileader_mtext("Standard")
ml.set_content(codes, char_height=50)
ml.add_leader_line(ConnectionSide.left, [Vec2(800, 0)])
ml.build(insert=Vec2(1000, 300))
report("special_codes", doc)

# Names in the tables in upper case, named by the entities (in the model and
# in a block) in lower or mixed case, differing in Å, Ä, Ö and É: a red layer,
# a frozen blue one and a green one switched off; a block and a dimension
# style. Written as release 2000 with every letter outside ASCII as "\U+XXXX"
# (ezdxf writes these letters in the file's code page, so its text is edited
# so before it is saved), and as release 2018 in UTF-8. Each is read back by
# ezdxf's recovering reader (which decodes the codes) and reported from what
# it read; lines "layer DRAWING NAME RRGGBB SHOWN" give its layers, "value
# DRAWING_door_parts N" the entities of the block the reference names, points
# the boxes of the reference and the leader.
# A third drawing has its tables after its entities (as a careless writer
# may put them): the names its entities give first are still the tables'.
for name, version in (("names_r2000", "R2000"), ("names_r2018", "R2018"), ("names_tables_last", "R2018")):
    doc, msp = new(version)
    doc.layers.add("INSIDA-VÄGG", color=1)
    doc.layers.add("ÅÖÉ-YTTRE", color=5).freeze()
    doc.layers.add("ÉTAGE-Ö", color=3).off()
    doc.dimstyles.new("MÅTT-Ä", dxfattribs={"dimasz": 60, "dimscale": 1})
    msp.add_line((0, 0), (1000, 0), dxfattribs={"layer": "insida-vägg"})
    msp.add_circle((0, 0), 2000, dxfattribs={"layer": "åöé-yttre"})
    msp.add_line((0, 200), (1000, 200), dxfattribs={"layer": "étage-ö"})
    door = doc.blocks.new("DÖRR-Ä")
    door.add_arc((0, 0), 100, 0, 90)
    door.add_line((0, 0), (100, 0), dxfattribs={"layer": "Insida-VÄGG"})
    msp.add_blockref("dörr-ä", (3000, 500), dxfattribs={"layer": "Insida-Vägg"})
    msp.add_leader([(0, -500), (400, -500)], dimstyle="mått-ä", dxfattribs={"layer": "insida-vägg"})
    path = os.path.join(out, name + ".dxf")
    if version == "R2000":
        text = io.StringIO()
        doc.write(text)
        with open(path, "w", encoding="ascii") as f:
            f.write(re.sub(r"[^\x00-\x7f]", lambda m: "\\U+%04X" % ord(m.group()), text.getvalue()))
    else:
        doc.saveas(path)
    if name == "names_tables_last":
        with open(path, encoding="utf-8") as f:
            text = f.read()
        tables = re.search(r"  0\nSECTION\n  2\nTABLES\n.*?  0\nENDSEC\n", text, re.S)
        assert tables, name
        text = text[:tables.start()] + text[tables.end():]
        end = text.rindex("  0\nEOF")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text[:end] + tables.group() + text[end:])
    back, auditor = recover.readfile(path)
    assert not auditor.has_errors, name
    report(name, back, save=False)
    for layer in back.layers:
        rgb = layer.rgb or aci2rgb(layer.color)
        print("layer", name, layer.dxf.name, "%02X%02X%02X" % tuple(rgb), int(layer.is_on() and not layer.is_frozen()))
    ref = back.modelspace().query("INSERT").first
    value(name + "_door_parts", len(back.blocks.get(ref.dxf.name)))
    for part, entity in (("door", ref), ("leader", back.modelspace().query("LEADER").first)):
        box = bbox.extents([entity])
        point(name + "_" + part + "_min", box.extmin)
        point(name + "_" + part + "_max", box.extmax)

# Drawings of release 2000 as CAD programs running in other languages save
# them: every string in the code page the header names. Each has a layer
# named in its script, a text and a paragraph on it, and a block with an
# attribute, inserted once; one in Cyrillic is also saved in binary form.
# Lines "string DRAWING layer|text HEX" give, as UTF-8 in hexadecimal, what
# ezdxf reads of them: the layers' names, and the texts, the paragraphs'
# plain text and the attribute values.
def strings(name, doc):
    for layer in doc.layers:
        print("string", name, "layer", layer.dxf.name.encode("utf-8").hex())
    for e in doc.modelspace():
        if e.dxftype() in ("TEXT", "MTEXT"):
            print("string", name, "text", e.plain_text().encode("utf-8").hex())
        elif e.dxftype() == "INSERT":
            for a in e.attribs:
                print("string", name, "text", a.dxf.text.encode("utf-8").hex())

def script_drawing(version, encoding, layer, text, paragraph, block, value):
    doc, msp = new(version)
    doc.encoding = encoding
    doc.layers.add(layer, color=1)
    msp.add_text(text, dxfattribs={"layer": layer, "height": 50, "insert": (0, 0)})
    msp.add_mtext(paragraph, dxfattribs={"layer": layer, "char_height": 50, "insert": (0, 200)})
    if block:
        b = doc.blocks.new(block)
        b.add_line((0, 0), (100, 0))
        b.add_attdef("NR", (0, 20), dxfattribs={"height": 30})
        msp.add_blockref(block, (500, 0), dxfattribs={"layer": layer}).add_auto_attribs({"NR": value})
    return doc

SCRIPTS = {
    "cp1250": ("ŚCIANA-ŁĄCZNIK", "Ściana działowa", "Żółć gęślą jaźń", "DRZWI-Ż", "Pokój 12ą"),
    "cp1251": ("ПЕРЕГОРОДКА", "Перегородка", "Цех № 3, щит", "ДВЕРЬ", "Комната 5"),
    "cp1253": ("ΤΟΊΧΟΣ", "Τοίχος", "Αίθουσα μηχανών", "ΠΌΡΤΑ", "Δωμάτιο"),
    # In Shift-JIS the second byte of ソ and 表 is a backslash.
    "cp932": ("壁-ソ表", "間仕切り壁", "機械室 ソフト表示", "扉", "部屋 3"),
    "gbk": ("墙体", "隔墙", "机房 设备", "门", "房间 3"),
    "cp1252": ("VÄGG-Ö", "Fläkt å", "Kvarnrum ö", "DÖRR", "Rum 5 €"),
    # The other pages a CAD program writes: Thai, Korean, Traditional Chinese
    # (in Big5 the second byte of 功 is a backslash), Turkish, Hebrew,
    # Arabic, Baltic and Vietnamese.
    "cp874": ("ผนัง", "ผนังกั้นห้อง", "ห้องเครื่อง", "ประตู", "ห้อง 5"),
    "cp949": ("벽체", "칸막이 벽", "기계실 설비", "문", "방 3"),
    "cp950": ("牆體", "隔間牆", "機房 功能表", "門", "房間 3"),
    "cp1254": ("DUVAR-ĞŞİ", "Bölme duvarı", "Makine dairesi ğüşiöç", "KAPI-Ş", "Oda 5 İ"),
    "cp1255": ("קיר", "קיר הפרדה", "חדר מכונות", "דלת", "חדר 5"),
    "cp1256": ("جدار", "جدار فاصل", "غرفة الآلات", "باب", "غرفة 5"),
    "cp1257": ("SIENA-ĀŽŲ", "Starpsiena ēka", "Mašīnu telpa ųžė", "DURVIS-Ļ", "Telpa 5 ķ"),
    "cp1258": ("ĐƯƠNG-Ă", "Vách ngăn", "Máy Ơ Ư", "CƠ-Đ", "Sô 5 ơ"),
}
def read_back(name, path):
    back = ezdxf.readfile(path)
    assert back.encoding != "utf8" or name == "cp_r2018", name
    report(name, back, save=False)
    strings(name, back)

for encoding, texts in SCRIPTS.items():
    for fmt in ("asc", "bin") if encoding == "cp1251" else ("asc",):
        name = "cp_" + encoding + ("_bin" if fmt == "bin" else "")
        path = os.path.join(out, name + ".dxf")
        script_drawing("R2000", encoding, *texts).saveas(path, fmt=fmt)
        with open(path, "rb") as f:
            assert b"\\U+" not in f.read(), name  # every letter in the page
        read_back(name, path)

# The page's name in lower case.
with open(os.path.join(out, "cp_cp1251.dxf"), "rb") as f:
    data = f.read()
assert data.count(b"\nANSI_1251\n") == 1
path = os.path.join(out, "cp_lower_case_page.dxf")
with open(path, "wb") as f:
    f.write(data.replace(b"\nANSI_1251\n", b"\nansi_1251\n"))
read_back("cp_lower_case_page", path)

# Page 932 named with another prefix, in either case: read in that page, as
# ezdxf reads it.
with open(os.path.join(out, "cp_cp932.dxf"), "rb") as f:
    data = f.read()
assert data.count(b"\nANSI_932\n") == 1
for page in (b"DOS932", b"dos932"):
    name = "cp_" + page.decode()
    path = os.path.join(out, name + ".dxf")
    with open(path, "wb") as f:
        f.write(data.replace(b"\nANSI_932\n", b"\n" + page + b"\n"))
    read_back(name, path)

# A layer and a text that are the one character 墙, whose two GBK bytes
# are also valid UTF-8 (of "ǽ").
path = os.path.join(out, "cp_gbk_one.dxf")
script_drawing("R2000", "gbk", "墙", "墙", "墙", None, None).saveas(path)
read_back("cp_gbk_one", path)

# A page that no decoder here knows, and a DOS page: read as Windows-1252,
# as ezdxf reads them.
for page in ("ANSI_9999", "DOS850"):
    name = "cp_" + page.lower()
    path = os.path.join(out, name + ".dxf")
    doc = script_drawing("R2000", "cp1252", *SCRIPTS["cp1252"])
    text = io.StringIO()
    doc.write(text)
    with open(path, "w", encoding="cp1252", newline="") as f:
        f.write(text.getvalue().replace("\nANSI_1252\n", "\n" + page + "\n", 1))
    read_back(name, path)

# Drawings of release 2000 that name no code page, or Windows-1252, their
# strings in UTF-8 (as some converters write them): their strings are those
# written.
for name in ("cp_none_utf8", "cp_ansi_1252_utf8"):
    path = os.path.join(out, name + ".dxf")
    doc = script_drawing("R2000", "cp1252", *SCRIPTS["cp1251"])
    text = io.StringIO()
    doc.write(text)
    text = text.getvalue()
    if name == "cp_none_utf8":
        text = re.sub(r"  9\n\$DWGCODEPAGE\n  3\n[^\n]*\n", "", text)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    report(name, doc, save=False)
    layer, texts = SCRIPTS["cp1251"][0], SCRIPTS["cp1251"][1:3] + SCRIPTS["cp1251"][4:]
    for kind, value in [("layer", v) for v in ("0", "Defpoints", layer)] + [("text", v) for v in texts]:
        print("string", name, kind, value.encode("utf-8").hex())

# Release 2018, whose header names a code page: its strings are UTF-8.
path = os.path.join(out, "cp_r2018.dxf")
script_drawing("R2018", "cp1251", *SCRIPTS["cp1251"]).saveas(path)
read_back("cp_r2018", path)

# Drawings whose names and texts hold MIF codes "\M+nXXYY", a character of
# the double-byte page n (1 Shift-JIS, 2 Big5, 3 Wansung, 4 Johab, 5 GBK) by
# its two bytes, as CAD programs write a big font's texts and converters from
# DWG what the drawing's page lacks. ezdxf writes the codes as the letters
# they are and reads them so: what they stand for is worked out here by
# Python's codecs (mif). ezdxf refuses a backslash in a table's name, so the
# layers and the block named in codes are written under a stand-in that is
# replaced in the file afterwards. Lines "string DRAWING layer|text HEX" give
# the layers' names and the texts (paragraphs by their lines joined with
# "|") as UTF-8 in hexadecimal; "point" lines where the block named in codes
# is inserted, by its codes and by the page's bytes.
from ezdxf.tools.text import plain_mtext
MIF_PAGES = {"1": "cp932", "2": "cp950", "3": "cp949", "4": "johab", "5": "gbk"}
JOHAB = sys.argv[2:] == ["johab"]  # whether the reader has a decoder for Johab

def mif(s, paragraph=False):
    def char(m):
        if m.group(1) is None:
            return m.group(0)  # "\\" escapes a backslash in a paragraph
        page = m.group(1)
        if page == "4" and not JOHAB:
            return m.group(0)
        try:
            c = bytes.fromhex(m.group(2)).decode(MIF_PAGES[page])
        except UnicodeDecodeError:
            return m.group(0)
        return c if len(c) == 1 else m.group(0)
    return re.sub((r"\\\\|" if paragraph else "") + r"\\M\+([1-5])([0-9A-Fa-f]{4})", char, s)

def paragraph(s):
    return "|".join(plain_mtext(mif(s, True), split=True))

# Saves the drawing, the stand-ins' names replaced by the real ones (bytes
# in the drawing's page), and prints what ezdxf reads of it as written (ezdxf
# refuses to read a name with a backslash), the stand-ins read as the names.
def mif_drawing(name, doc, names):
    path = os.path.join(out, name + ".dxf")
    doc.saveas(path)
    back = ezdxf.readfile(path)
    with open(path, "rb") as f:
        data = f.read()
    for stand_in, real in names.items():
        assert data.count(b"\n" + stand_in + b"\n") >= 1, stand_in
        data = data.replace(b"\n" + stand_in + b"\n", b"\n" + real + b"\n")
    with open(path, "wb") as f:
        f.write(data)
    real = {k.decode(): v.decode(back.encoding) for k, v in names.items()}
    layers = {}
    for layer in [l.dxf.name for l in back.layers] + [e.dxf.layer for e in back.modelspace()]:
        layer = mif(real.get(layer, layer))
        layers.setdefault(layer.casefold(), layer)
    for layer in layers.values():
        print("string", name, "layer", layer.encode("utf-8").hex())
    for e in back.modelspace():
        texts = []
        if e.dxftype() == "TEXT":
            texts = [mif(e.dxf.text)]
        elif e.dxftype() == "MTEXT":
            texts = [paragraph(e.text)]
        elif e.dxftype() == "INSERT":
            texts = [mif(a.dxf.text) for a in e.attribs]
        elif e.dxftype() == "DIMENSION":
            texts = [paragraph(m.text) for m in e.get_geometry_block().query("MTEXT")]
        for text in texts:
            print("string", name, "text", text.encode("utf-8").hex())
    return data

# Release 2000 in GBK: a layer, a text, a big font's paragraph (whose "\\M"
# is a backslash and letters), an attribute and a dimension's text in codes;
# a block named in codes, inserted by its codes and by the page's bytes of
# its name; a layer the table names in codes and a line by the page's bytes.
doc, msp = new("R2000")
doc.encoding = "gbk"
doc.layers.add("MIF_WALL", color=1)
doc.layers.add("MIF_WALLS", color=3)
msp.add_line((0, 0), (1000, 0), dxfattribs={"layer": "墙"})
msp.add_text(r"\M+5B1EA\M+5D7BC\M+5BBAF", dxfattribs={"layer": "MIF_WALLS", "height": 50, "insert": (0, 200)})
msp.add_mtext(r"{\fSimSun|b0|i0|c134|p2;\M+5C9E8\M+5B1B8 3\P\\M+5B1EA}",
              dxfattribs={"layer": "MIF_WALLS", "char_height": 50, "insert": (0, 400)})
door = doc.blocks.new("MIF_DOOR")
door.add_line((0, 0), (100, 0))
door.add_attdef("NR", (0, 20), dxfattribs={"height": 30})
msp.add_blockref("MIF_DOOR", (5000, 0), dxfattribs={"layer": "MIF_WALLS"}).add_auto_attribs(
    {"NR": r"\M+5B7BF\M+5BCE4 3"})
msp.add_blockref("MIF_DOOR_BYTES", (5000, 1000))
msp.add_linear_dim(base=(0, -100), p1=(0, 0), p2=(1000, 0), text=r"\M+5B3A4 1000").render()
data = mif_drawing("mif_gbk", doc, {b"MIF_WALL": rb"\M+5C7BD", b"MIF_WALLS": rb"\M+5C7BD\M+5CCE5",
                                    b"MIF_DOOR": rb"\M+5C3C5", b"MIF_DOOR_BYTES": "门".encode("gbk")})
assert b"ANSI_936" in data and b"\n  8\n\xC7\xBD\n" in data
point("mif_gbk_door_by_codes", (5000, 0))
point("mif_gbk_door_by_bytes", (5000, 1000))
print("value mif_gbk_wall_colour", int("%02X%02X%02X" % tuple(aci2rgb(1)), 16))

# Shift-JIS codes in a drawing in Windows-1252, the second byte of ソ and
# 表 a backslash.
doc, msp = new("R2000")
doc.layers.add("MIF_LAYER")
msp.add_text(r"\M+1835C\M+1955C", dxfattribs={"layer": "MIF_LAYER", "height": 50})
msp.add_mtext(r"\M+195C7\P\M+1835C", dxfattribs={"layer": "MIF_LAYER", "char_height": 50, "insert": (0, 200)})
assert b"ANSI_1252" in mif_drawing("mif_sjis", doc, {b"MIF_LAYER": rb"\M+195C7"})

# Big5 codes, 功 (A5 5C) among them, in a release 2004 drawing in Big5,
# whose own bytes of 功 come before letters that would make a code; codes
# that cannot be read (an unknown page, bytes GBK does not define, too few
# digits) in a paragraph.
doc, msp = new("R2004")
doc.encoding = "cp950"
doc.layers.add("MIF_LAYER")
msp.add_text(r"\M+2A55C\M+2C0F0", dxfattribs={"layer": "MIF_LAYER", "height": 50})
msp.add_text("功M+2A55C", dxfattribs={"layer": "MIF_LAYER", "height": 50, "insert": (0, 100)})
msp.add_mtext(r"\M+2A55C 功\P\M+9B1EA \M+5FFFF \M+2A55",
              dxfattribs={"layer": "MIF_LAYER", "char_height": 50, "insert": (0, 200)})
data = mif_drawing("mif_big5", doc, {b"MIF_LAYER": rb"\M+2C0F0"})
assert b"ANSI_950" in data and b"\xA5\x5CM+2A55C" in data

# Wansung codes in a release 12 drawing, a Johab code (read where the
# reader has a decoder for Johab), and codes that cannot be read in a text.
doc, msp = new("R12")
doc.layers.add("MIF_LAYER")
for i, text in enumerate((r"\M+3BAAE\M+3B0A1", r"\M+48861", r"\M+9B1EA \M+5FFFF \M+5B1E")):
    msp.add_text(text, dxfattribs={"layer": "MIF_LAYER", "height": 50, "insert": (0, 100 * i)})
assert b"AC1009" in mif_drawing("mif_r12", doc, {b"MIF_LAYER": rb"\M+3BAAE"})

# A paragraph whose code its chunks split: "\M+5D" ends the first (group 3),
# "4EB" starts the last (group 1).
doc, msp = new("R2000")
msp.add_mtext("Lp " + "-" * 242 + r"\M+5D4EB\M+5C9F9 dB", dxfattribs={"char_height": 50})
assert b"\\M+5D\n  1\n4EB" in mif_drawing("mif_split", doc, {})
)PY";

struct TExpected {
    int Paths = 0, Arcs = 0, Texts = 0;
    TRRect Box;
};

// A layer of a drawing as ezdxf reads it: its name, colour and whether it is shown.
struct TExpectedLayer {
    QString Name;
    std::uint32_t Rgb = 0;
    bool bShown = true;
};

// The drawings written once for all tests of the suite, and what ezdxf says of them.
struct TCadFiles {
    QTemporaryDir Dir;
    QHash<QString, TExpected> Drawings;
    QHash<QString, TRPoint> Points;
    QHash<QString, double> Values;
    QHash<QString, std::vector<TExpectedLayer>> Layers;
    // "DRAWING/layer" and "DRAWING/text": the layers' names and the texts.
    QHash<QString, QStringList> Strings;
    QString Error;

    TCadFiles()
    {
        // MIF codes of Johab read as characters only where Qt has a decoder
        // for Johab (Debian 12's ICU has none).
        const bool bJohab = QStringDecoder("johab").isValid();
        QString Out = RunPython(CadDrawings, {Dir.path(), QLatin1String(bJohab ? "johab" : "none")}, Error);
        QTextStream S(&Out);
        while (!S.atEnd()) {
            const QStringList F = S.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (F.size() == 4 && F[0] == QLatin1String("string"))
                Strings[F[1] + QLatin1Char('/') + F[2]] << QString::fromUtf8(QByteArray::fromHex(F[3].toLatin1()));
            else if (F.size() == 4 && F[0] == QLatin1String("point"))
                Points.insert(F[1], TRPoint{F[2].toDouble(), F[3].toDouble()});
            else if (F.size() == 3 && F[0] == QLatin1String("value"))
                Values.insert(F[1], F[2].toDouble());
            else if (F.size() == 5 && F[0] == QLatin1String("layer"))
                Layers[F[1]].push_back(TExpectedLayer{F[2], F[3].toUInt(nullptr, 16), F[4] == QLatin1String("1")});
            else if (F.size() == 8)
                Drawings.insert(F[0], TExpected{F[1].toInt(), F[2].toInt(), F[3].toInt(),
                                                TRRect{F[4].toDouble(), F[5].toDouble(), F[6].toDouble(), F[7].toDouble()}});
        }
    }
    QString Path(const QString& AName) const { return Dir.filePath(AName + QStringLiteral(".dxf")); }
};

class CADDrawingFromCAD : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApp();
        Files = std::make_unique<TCadFiles>();
    }
    static void TearDownTestSuite() { Files.reset(); }
    void SetUp() override
    {
        // python3-ezdxf is installed with the build's dependencies.
        ASSERT_TRUE(Files->Error.isEmpty() && !Files->Drawings.isEmpty())
            << "ezdxf cannot write the drawings: " << Files->Error.toStdString();
    }

    static std::unique_ptr<TCadFiles> Files;

    // The drawing read; fails the test when it cannot be read.
    static std::unique_ptr<TCADDrawing> Load(const QString& AName)
    {
        auto D = std::make_unique<TCADDrawing>();
        QString Cause;
        EXPECT_TRUE(D->LoadFromFile(Files->Path(AName), Cause)) << AName.toStdString() << ": " << Cause.toStdString();
        return D;
    }

    static TRPoint Point(const QString& AName)
    {
        EXPECT_TRUE(Files->Points.contains(AName)) << AName.toStdString();
        return Files->Points.value(AName);
    }

    static double Value(const QString& AName)
    {
        EXPECT_TRUE(Files->Values.contains(AName)) << AName.toStdString();
        return Files->Values.value(AName);
    }

    // The shown primitives by kind and the extents equal ezdxf's counts and
    // bounding box (within 1 % of its larger side); the counts only without
    // bExtents (where a text's box, which each measures in its own font,
    // makes the extents).
    static void ExpectAsEzdxf(const QString& AName, const TCADDrawing& D, bool bExtents = true)
    {
        SCOPED_TRACE(AName.toStdString());
        ASSERT_TRUE(Files->Drawings.contains(AName));
        const TExpected& X = Files->Drawings[AName];
        int N[3] = {0, 0, 0};
        for (const TCADDrawing::TPrim& P : D.Prims())
            if (D.PrimVisible(P))
                ++N[int(P.Kind)];
        EXPECT_EQ(N[int(TCADDrawing::TPrimKind::Path)], X.Paths);
        EXPECT_EQ(N[int(TCADDrawing::TPrimKind::Arc)], X.Arcs);
        EXPECT_EQ(N[int(TCADDrawing::TPrimKind::Text)], X.Texts);
        if (!bExtents)
            return;
        const double Tol = 0.01 * std::max(X.Box.Width(), X.Box.Height());
        const TRRect& E = D.Extents();
        EXPECT_NEAR(E.x1, X.Box.x1, Tol);
        EXPECT_NEAR(E.y1, X.Box.y1, Tol);
        EXPECT_NEAR(E.x2, X.Box.x2, Tol);
        EXPECT_NEAR(E.y2, X.Box.y2, Tol);
    }

    // The texts drawn, by their lines joined with "|".
    static QStringList TextsOf(const TCADDrawing& D)
    {
        QStringList T;
        for (const TCADDrawing::TText* X : ShownTexts(D))
            T << X->Lines.join(QLatin1Char('|'));
        return T;
    }
    static std::vector<const TCADDrawing::TText*> ShownTexts(const TCADDrawing& D)
    {
        std::vector<const TCADDrawing::TText*> T;
        for (const TCADDrawing::TPrim& P : D.Prims())
            if (P.Kind == TCADDrawing::TPrimKind::Text && D.PrimVisible(P))
                T.push_back(&D.Text(P));
        return T;
    }

    // The drawing's layer names and its texts drawn are those the fixture
    // script listed for AName ("string" lines), in any order.
    static void ExpectNamesAndTextsAsListed(const QString& AName, const TCADDrawing& D)
    {
        QStringList Layers, Texts = TextsOf(D);
        for (int i = 0; i < D.LayerCount(); ++i)
            Layers << D.LayerName(i);
        QStringList TheirLayers = Files->Strings.value(AName + QStringLiteral("/layer"));
        QStringList TheirTexts = Files->Strings.value(AName + QStringLiteral("/text"));
        ASSERT_FALSE(TheirLayers.isEmpty());
        ASSERT_FALSE(TheirTexts.isEmpty());
        for (QStringList* L : {&Layers, &Texts, &TheirLayers, &TheirTexts})
            L->sort();
        EXPECT_EQ(Layers.join(QLatin1Char('|')).toStdString(), TheirLayers.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(Texts.join(QLatin1Char('|')).toStdString(), TheirTexts.join(QLatin1Char('|')).toStdString());
    }

    // A record "CAD_SET" of the drawing that names the layers given, each
    // with whether it is shown.
    static QByteArray LayerRecord(const QString& ADrawing, const std::vector<std::pair<QString, bool>>& ALayers)
    {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        TBinaryStreamer BS(&B);
        BS.WriteHeader(QStringLiteral("CAD_SET"), 1);
        BS.SetStreamString(Files->Path(ADrawing));
        BS.SetStreamBoolean(false);
        BS.SetStreamBoolean(true);
        BS.SetStreamInteger(qint32(ALayers.size()));
        for (const auto& [Name, bVisible] : ALayers) {
            BS.SetStreamString(Name);
            BS.SetStreamBoolean(bVisible);
        }
        BS.SetStreamDouble(1.0);
        BS.WriteEndMarker();
        return B.data();
    }

    static QByteArray Bytes(const QString& AName)
    {
        QFile F(Files->Path(AName));
        EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << AName.toStdString();
        return F.readAll();
    }
};

std::unique_ptr<TCadFiles> CADDrawingFromCAD::Files;

} // namespace

TEST_F(CADDrawingFromCAD, ThePaperSpaceIsNeitherDrawnNorSnappedTo)
{
    auto D = Load(QStringLiteral("paper"));
    ExpectAsEzdxf(QStringLiteral("paper"), *D);
    EXPECT_TRUE(TextsOf(*D).isEmpty());
    TRPoint Snap;
    EXPECT_FALSE(D->SnapPoint(Point(QStringLiteral("paper_corner")), 5, Snap));
    EXPECT_TRUE(D->SnapPoint({143.5, 100.5}, 5, Snap));
}

TEST_F(CADDrawingFromCAD, LayersSwitchedOffOrFrozenStartHiddenAndTheStoredChoiceWins)
{
    auto D = Load(QStringLiteral("layers"));
    ExpectAsEzdxf(QStringLiteral("layers"), *D);

    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    ASSERT_TRUE(W.OpenFile(Files->Path(QStringLiteral("layers"))));
    QHash<QString, bool> Shown;
    for (int i = 0; i < W.LayerCount(); ++i)
        Shown.insert(W.GetLayer(i)->Name(), W.GetLayer(i)->Visible());
    EXPECT_TRUE(Shown.value(QStringLiteral("WALLS")));
    EXPECT_FALSE(Shown.value(QStringLiteral("DIMS"), true));
    EXPECT_FALSE(Shown.value(QStringLiteral("FRAME"), true));
    EXPECT_FALSE(Shown.value(QStringLiteral("NOTES"), true));
    EXPECT_FALSE(W.LayersChanged());

    // The user shows "DIMS" and hides "WALLS"; reopened from the record,
    // that choice stands, and "FRAME" and "NOTES" stay hidden.
    for (int i = 0; i < W.LayerCount(); ++i) {
        if (W.GetLayer(i)->Name() == QLatin1String("DIMS"))
            W.GetLayer(i)->SetVisible(true);
        if (W.GetLayer(i)->Name() == QLatin1String("WALLS"))
            W.GetLayer(i)->SetVisible(false);
    }
    const QByteArray Record = WrittenBytes([&W](QIODevice* S) { W.SaveSettingsToStream(S); });
    TCADWrapper W2;
    ASSERT_TRUE(ReadFromBytes(Record, [&W2](QIODevice* S) { return W2.ReadSettingsFromStream(S); }));
    ASSERT_TRUE(W2.IsOpen());
    for (int i = 0; i < W2.LayerCount(); ++i) {
        const QString Name = W2.GetLayer(i)->Name();
        EXPECT_EQ(W2.GetLayer(i)->Visible(), Name == QLatin1String("DIMS") || Name == QLatin1String("0") ||
                                                 Name == QLatin1String("Defpoints"))
            << Name.toStdString();
    }
    // A record that does not name a layer leaves it as the file has it.
    TCADWrapper W3;
    ASSERT_TRUE(ReadFromBytes(LayerRecord(QStringLiteral("layers"), {{QStringLiteral("notes"), true}}),
                              [&W3](QIODevice* S) { return W3.ReadSettingsFromStream(S); }));
    for (int i = 0; i < W3.LayerCount(); ++i) {
        const QString Name = W3.GetLayer(i)->Name();
        EXPECT_EQ(W3.GetLayer(i)->Visible(), Name != QLatin1String("DIMS") && Name != QLatin1String("FRAME"))
            << Name.toStdString();
    }
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// White on the white paper: the outline, hatch, dimension and text of a
// white layer (colour 7 and true colour white, as a free CAD program writes
// it), a line of true colour white on a red layer, a very light grey line
// and a line of colour 7 are drawn dark where ezdxf puts them, on the screen
// and on a printed page (the road of the report's pictures and the picture
// export too); red and yellow stay as the file gives them.
TEST_F(CADDrawingFromCAD, WhiteAndColoursTooLightForThePaperAreDrawnInTheContrastingColour)
{
    auto D = Load(QStringLiteral("white"));
    ExpectAsEzdxf(QStringLiteral("white"), *D, false);
    const TRRect& E = D->Extents();
    struct TPass {
        const char* Name;
        bool bPrinting;
        int PenWidth;
    };
    for (const TPass& Pass : {TPass{"view", false, 1}, TPass{"print", true, 3}}) {
        SCOPED_TRACE(Pass.Name);
        TViewScaler Scaler(QRect(QPoint(0, 0), QPoint(800, 400)),
                           TRRect{E.x1 - 100, E.y1 - 100, E.x2 + 100, E.y2 + 100});
        QImage Image(801, 401, QImage::Format_RGB32);
        Image.fill(Qt::white);
        {
            QPainter P(&Image);
            TCADDrawing::TDrawOptions Options;
            Options.Printing = Pass.bPrinting;
            Options.PenWidth = Pass.PenWidth;
            D->Draw(&P, Scaler, 1.0, Options);
        }
        Image.save(BuildPath(QStringLiteral("cad_white_layers_%1.png").arg(QLatin1String(Pass.Name))));
        // The pixels within a pixel of ezdxf's box of the entity that APred takes.
        auto Count = [&](const char* AName, const std::function<bool(QRgb)>& APred) {
            const QPoint A = Scaler.ScalePointToView(Point(QLatin1String(AName) + QStringLiteral("_min")));
            const QPoint B = Scaler.ScalePointToView(Point(QLatin1String(AName) + QStringLiteral("_max")));
            const QRect R = QRect(A, B).normalized().adjusted(-1, -1, 1, 1) & Image.rect();
            int n = 0;
            for (int y = R.top(); y <= R.bottom(); ++y)
                for (int x = R.left(); x <= R.right(); ++x)
                    n += APred(Image.pixel(x, y));
            return n;
        };
        const auto Dark = [](QRgb C) { return std::max({qRed(C), qGreen(C), qBlue(C)}) < 100; };
        for (const char* Name : {"white_layer", "white_hatch", "white_dimension", "white_text", "true_white",
                                 "light_grey", "index_7"})
            EXPECT_GT(Count(Name, Dark), 20) << Name;
        EXPECT_GT(Count("red", [](QRgb C) { return C == qRgb(255, 0, 0); }), 20);
        EXPECT_EQ(Count("red", Dark), 0);
        EXPECT_GT(Count("yellow", [](QRgb C) { return C == qRgb(255, 255, 0); }), 20);
    }
}

// Only white and what the eye cannot tell from it (each of red, green and
// blue at least 240) takes the contrasting colour of index 7 (black).
TEST(CADDrawing, OnlyColoursTooLightForThePaperTakeTheContrastingColour)
{
    const std::pair<std::uint32_t, std::uint32_t> Cases[] = {
        {0xFFFFFF, 0x000000}, {0xF5F5F5, 0x000000}, {0xF0F0F0, 0x000000}, {0xF0FFF4, 0x000000},
        {0xEFFFFF, 0xEFFFFF},  // one channel below
        {0xFFFF00, 0xFFFF00},  // yellow, as light as white nearly
        {0xFFFFC8, 0xFFFFC8}, {0xD6D6D6, 0xD6D6D6}, {0xFF0000, 0xFF0000}, {0x000000, 0x000000},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(OnWhitePaper(In), Out) << std::hex << In;
}

TEST_F(CADDrawingFromCAD, MirroredObjectsArePlacedFromTheirObjectCoordinateSystem)
{
    auto D = Load(QStringLiteral("mirrored"));
    ExpectAsEzdxf(QStringLiteral("mirrored"), *D);
    // The characteristic points lie where ezdxf puts them in the world.
    for (const char* Name : {"arc_start", "arc_end", "circle_centre", "lwpolyline_0", "lwpolyline_1", "lwpolyline_2",
                             "polyline_0", "polyline_1", "polyline_2", "reference_start", "reference_end"}) {
        const TRPoint P = Point(QString::fromLatin1(Name));
        TRPoint Snap;
        ASSERT_TRUE(D->SnapPoint({P.x + 0.2, P.y - 0.2}, 0.5, Snap)) << Name;
        EXPECT_NEAR(Snap.x, P.x, 1e-6) << Name;
        EXPECT_NEAR(Snap.y, P.y, 1e-6) << Name;
    }
}

TEST_F(CADDrawingFromCAD, DimensionsLeadersAttributesAndMultileadersAreDrawn)
{
    for (const char* Name : {"dimensions", "leaders", "attributes", "multileaders"}) {
        TScopedQueuedDialogs Dialogs;
        auto D = Load(QString::fromLatin1(Name));
        ExpectAsEzdxf(QString::fromLatin1(Name), *D);
    }
    // The texts of the dimensions turn as ezdxf turns them: the angle of a
    // multi-line text is in degrees.
    auto D = Load(QStringLiteral("dimensions"));
    std::vector<double> Turns;
    for (const TCADDrawing::TText* T : ShownTexts(*D))
        Turns.push_back(std::fmod(T->Angle * 180 / std::numbers::pi + 360, 360));
    std::sort(Turns.begin(), Turns.end());
    ASSERT_EQ(Turns.size(), 3u);
    for (std::size_t i = 0; i < Turns.size(); ++i)
        EXPECT_NEAR(Turns[i], Value(QStringLiteral("dimensions_turn_%1").arg(i)), 1e-6) << i;

    D = Load(QStringLiteral("attributes"));
    QStringList Texts = TextsOf(*D);
    Texts.sort();
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("30 m2"), QStringLiteral("Hall"), QStringLiteral("Kontor")}));
    D = Load(QStringLiteral("multileaders"));
    EXPECT_EQ(TextsOf(*D), (QStringList{QStringLiteral("Fläkt"), QStringLiteral("Fläkt")}));
}

// A dimension without its block (some programs write none) is drawn in a
// form of its own: extension lines from the measured points to the
// dimension line, the dimension line and the measured length.
TEST(CADDrawing, DimensionsWithoutTheirBlockGetAFormOfTheirOwn)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("dims.dxf"));
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // Horizontal over 1000 units 100 below; turned 90 degrees over 500 units
    // 100 to the left; aligned from (0, 0) to (300, 400) with its own text.
    F.write("0\nSECTION\n2\nENTITIES\n"
            "0\nDIMENSION\n8\n0\n10\n0\n20\n-100\n11\n500\n21\n-100\n70\n0\n13\n0\n23\n0\n14\n1000\n24\n0\n50\n0\n"
            "0\nDIMENSION\n8\n0\n10\n-100\n20\n0\n11\n-100\n21\n250\n70\n0\n13\n0\n23\n0\n14\n0\n24\n500\n50\n90\n"
            "0\nDIMENSION\n8\n0\n1\nL = <> mm\n10\n-80\n20\n60\n11\n70\n21\n260\n70\n1\n13\n0\n23\n0\n14\n300\n24\n400\n"
            "0\nENDSEC\n0\nEOF\n");
    F.close();
    TCADDrawing D;
    QString Cause;
    ASSERT_TRUE(D.LoadFromFile(Path, Cause)) << Cause.toStdString();
    std::vector<std::array<double, 4>> Lines;
    QStringList Texts;
    for (const TCADDrawing::TPrim& P : D.Prims()) {
        if (P.Kind == TCADDrawing::TPrimKind::Text) {
            Texts << D.Text(P).Lines.join(QLatin1Char('|'));
            continue;
        }
        ASSERT_EQ(P.Count, 2u);
        const TCADDrawing::TVertex* V = D.PathVertices(P);
        Lines.push_back({V[0].x, V[0].y, V[1].x, V[1].y});
    }
    // The aligned dimension's line is 100 from the measured points, across
    // their direction (0.6, 0.8): through (-80, 60).
    const std::vector<std::array<double, 4>> Expected = {
        {0, 0, 0, -100}, {1000, 0, 1000, -100}, {0, -100, 1000, -100},
        {0, 0, -100, 0}, {0, 500, -100, 500}, {-100, 0, -100, 500},
        {0, 0, -80, 60}, {300, 400, 220, 460}, {-80, 60, 220, 460}};
    ASSERT_EQ(Lines.size(), Expected.size());
    for (std::size_t i = 0; i < Lines.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(Lines[i][std::size_t(k)], Expected[i][std::size_t(k)], 1e-9) << i << " " << k;
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("1000.00"), QStringLiteral("500.00"), QStringLiteral("L = 500.00 mm")}));
}

// The curve through fit points on what breaks such curves: repeated
// points, points on a line, one point, map coordinates; it passes through
// every point given and stays finite.
TEST(CADDrawing, FitPointCurvesPassThroughTheirPointsInEveryCase)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("fit.dxf"));
    const struct {
        const char* What;
        std::vector<TRPoint> Fit;
        bool bStraight;
    } Cases[] = {
        {"repeated", {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}}, false},
        {"on a line", {{0, 0}, {1, 2}, {3, 6}, {4, 8}}, true},
        {"two", {{0, 0}, {5, 1}}, true},
        {"one", {{3, 4}}, true},
        {"map coordinates", {{5e5, 6.5e6}, {5e5 + 2, 6.5e6 + 3}, {5e5 + 4, 6.5e6}, {5e5 + 6, 6.5e6 + 3}}, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        QByteArray Text = "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n8\n0\n70\n8\n71\n3\n74\n" +
                          QByteArray::number(qsizetype(C.Fit.size())) + "\n";
        for (const TRPoint& P : C.Fit)
            Text += "11\n" + QByteArray::number(P.x, 'f', 3) + "\n21\n" + QByteArray::number(P.y, 'f', 3) + "\n31\n0\n";
        Text += "0\nENDSEC\n0\nEOF\n";
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text);
        F.close();
        TCADDrawing D;
        QString Cause;
        ASSERT_TRUE(D.LoadFromFile(Path, Cause)) << Cause.toStdString();
        ASSERT_EQ(D.Prims().size(), 1u);
        const TCADDrawing::TPrim& P = D.Prims()[0];
        const TCADDrawing::TVertex* V = D.PathVertices(P);
        for (std::uint32_t i = 0; i < P.Count; ++i) {
            ASSERT_TRUE(std::isfinite(V[i].x) && std::isfinite(V[i].y)) << i;
            if (C.bStraight && C.Fit.size() > 1) {
                // On the line through the first and the last point.
                const TRPoint A = C.Fit.front(), B = C.Fit.back();
                const double Cross = (B.x - A.x) * (V[i].y - A.y) - (B.y - A.y) * (V[i].x - A.x);
                EXPECT_NEAR(Cross / std::hypot(B.x - A.x, B.y - A.y), 0, 1e-9) << i;
            }
        }
        for (const TRPoint& Q : C.Fit) {
            bool bFound = false;
            for (std::uint32_t i = 0; i < P.Count && !bFound; ++i)
                bFound = std::hypot(V[i].x - Q.x, V[i].y - Q.y) < 1e-6;
            EXPECT_TRUE(bFound) << Q.x << "," << Q.y;
        }
    }
}

TEST_F(CADDrawingFromCAD, ParagraphsWrapAtTheirReferenceWidth)
{
    auto D = Load(QStringLiteral("paragraphs"));
    const QStringList Paragraphs{QStringLiteral("Fläkt och aggregat i rummet på plan två"),
                                 QStringLiteral("Kanaler och spjäll under taket")};
    std::vector<TRRect> Boxes;
    for (const TCADDrawing::TPrim& P : D->Prims()) {
        ASSERT_EQ(P.Kind, TCADDrawing::TPrimKind::Text);
        const TCADDrawing::TText& T = D->Text(P);
        SCOPED_TRACE(T.Lines.join(QLatin1Char('|')).toStdString());
        EXPECT_TRUE(Paragraphs.contains(T.Lines.join(QLatin1Char(' '))));
        EXPECT_GE(T.Lines.size(), 2);
        // The box starts at the insertion point and ends within the width;
        // its top is the insertion point.
        EXPECT_NEAR(P.Bounds.x1, 0, 1e-9);
        EXPECT_LE(P.Bounds.x2, 20 + 1e-9);
        EXPECT_NEAR(P.Bounds.y2, T.Y, 1e-9);
        EXPECT_NEAR(P.Bounds.y1, T.Y - 2.5 - T.LineSpacing * (T.Lines.size() - 1), 1.0);
        Boxes.push_back(P.Bounds);
    }
    ASSERT_EQ(Boxes.size(), 2u);
    // The two paragraphs do not overlap.
    EXPECT_TRUE(Boxes[0].y1 > Boxes[1].y2 || Boxes[1].y1 > Boxes[0].y2);
}

TEST_F(CADDrawingFromCAD, TextsAloneHaveTheExtentsOfTheirBoxes)
{
    auto D = Load(QStringLiteral("texts"));
    ExpectAsEzdxf(QStringLiteral("texts"), *D);
    // Past the anchors by the texts' own extent: "NORR" to the right and up,
    // "MITT" (turned a quarter) to the left.
    const TRRect& E = D->Extents();
    EXPECT_GT(E.x2, 1000 + 4 * 1.0);
    EXPECT_GT(E.y2, 600 + 2.4);
    EXPECT_LT(E.y1, 0 - 0.3);
}

TEST_F(CADDrawingFromCAD, FitPointSplineIsTheCurveThroughItsPoints)
{
    for (const QString& Name : {QStringLiteral("spline"), QStringLiteral("spline_tangents")}) {
        SCOPED_TRACE(Name.toStdString());
        auto D = Load(Name);
        ExpectAsEzdxf(Name, *D);
        std::vector<TRPoint> Curve;
        for (int i = 0; Files->Points.contains(QStringLiteral("%1_%2").arg(Name).arg(i)); ++i)
            Curve.push_back(Point(QStringLiteral("%1_%2").arg(Name).arg(i)));
        ASSERT_GT(Curve.size(), 10u);
        ASSERT_EQ(D->Prims().size(), 1u);
        const TCADDrawing::TPrim& P = D->Prims()[0];
        const TCADDrawing::TVertex* V = D->PathVertices(P);
        auto DistanceTo = [](const TRPoint& Q, const auto& Pts, std::size_t N, auto At) {
            double Best = 1e300;
            for (std::size_t i = 0; i + 1 < N; ++i) {
                const TRPoint A = At(Pts, i), B = At(Pts, i + 1);
                const double dx = B.x - A.x, dy = B.y - A.y, L2 = dx * dx + dy * dy;
                const double t = L2 > 0 ? std::clamp(((Q.x - A.x) * dx + (Q.y - A.y) * dy) / L2, 0.0, 1.0) : 0.0;
                Best = std::min(Best, std::hypot(A.x + t * dx - Q.x, A.y + t * dy - Q.y));
            }
            return Best;
        };
        auto OfCurve = [](const std::vector<TRPoint>& C, std::size_t i) { return C[i]; };
        auto OfPath = [](const TCADDrawing::TVertex* W, std::size_t i) { return TRPoint{W[i].x, W[i].y}; };
        // Both ways within 1 % of the curve's 6 units.
        for (std::uint32_t i = 0; i < P.Count; ++i)
            EXPECT_LT(DistanceTo(TRPoint{V[i].x, V[i].y}, Curve, Curve.size(), OfCurve), 0.06) << i;
        for (const TRPoint& Q : Curve)
            EXPECT_LT(DistanceTo(Q, V, P.Count, OfPath), 0.06) << Q.x << "," << Q.y;
    }
}

// A plan of the current format: the embedded object that ends its
// multi-line text repeats the text's group codes with other meanings, and
// moves, turns and grows the text nowhere.
TEST_F(CADDrawingFromCAD, AnEmbeddedObjectLeavesItsTextWhereAndAsLargeAsItIs)
{
    auto D = Load(QStringLiteral("embedded"));
    ExpectAsEzdxf(QStringLiteral("embedded"), *D);
    const auto Texts = ShownTexts(*D);
    ASSERT_EQ(Texts.size(), 1u);
    const TRPoint Insert = Point(QStringLiteral("embedded_insert"));
    EXPECT_EQ(Texts[0]->Lines, QStringList{QStringLiteral("Kontor 12")});
    EXPECT_NEAR(Texts[0]->X, Insert.x, 1e-9);
    EXPECT_NEAR(Texts[0]->Y, Insert.y, 1e-9);
    EXPECT_NEAR(Texts[0]->Height, Value(QStringLiteral("embedded_height")), 1e-9);
    EXPECT_NEAR(Texts[0]->Angle, 0, 1e-12);
}

// The attributes of a reference on a layer switched off or frozen are
// hidden with it, an invisible attribute and one on a layer switched off
// too; an attribute definition in the model shows its tag.
TEST_F(CADDrawingFromCAD, AttributesHideWithTheirReferenceAndADefinitionShowsItsTag)
{
    auto D = Load(QStringLiteral("attributes_hidden"));
    ExpectAsEzdxf(QStringLiteral("attributes_hidden"), *D);
    QStringList Texts = TextsOf(*D);
    Texts.sort();
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("Pump"), QStringLiteral("RUMNR")}));
}

// The special codes read as CAD programs show them, in either case, in every
// kind of text; "%%%" is a percent sign.
TEST_F(CADDrawingFromCAD, SpecialCodesReadAsTheyAreShownInEveryKindOfText)
{
    auto D = Load(QStringLiteral("special_codes"));
    ExpectAsEzdxf(QStringLiteral("special_codes"), *D, false);
    // Two multi-line texts, the dimension's, the attribute and the multileader's.
    const QStringList Texts = TextsOf(*D);
    EXPECT_EQ(Texts.size(), 5);
    for (const QString& T : Texts)
        EXPECT_EQ(T.toStdString(), "30° ⌀400 ±0,1 100%");
}

TEST_F(CADDrawingFromCAD, TextCodesAreDecodedAndAnUnknownCodeKeepsTheTextAfterIt)
{
    auto D = Load(QStringLiteral("codes"));
    ExpectAsEzdxf(QStringLiteral("codes"), *D, false);
    const auto Texts = ShownTexts(*D);
    const QStringList Expected{QStringLiteral("Maskin Ä 3|Rad 2"), QStringLiteral("Kolumn 1|Kolumn 2"),
                               QStringLiteral("Lager 7"), QStringLiteral("Yta 12 m²")};
    ASSERT_EQ(Texts.size(), std::size_t(Expected.size()));
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        EXPECT_EQ(Texts[i]->Lines.join(QLatin1Char('|')), Expected[qsizetype(i)]);
        const TRPoint Anchor = Point(QStringLiteral("codes_%1").arg(i));
        EXPECT_NEAR(Texts[i]->X, Anchor.x, 1e-9) << i;
        EXPECT_NEAR(Texts[i]->Y, Anchor.y, 1e-9) << i;
    }
    QStringList Layers;
    for (int i = 0; i < D->LayerCount(); ++i)
        Layers << D->LayerName(i);
    EXPECT_TRUE(Layers.contains(QStringLiteral("Väggar Ω"))) << Layers.join(QLatin1Char(',')).toStdString();

    // A project saved when the name was shown with its code hides the layer.
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    ASSERT_TRUE(ReadFromBytes(LayerRecord(QStringLiteral("codes"), {{QStringLiteral("Väggar \\U+03a9"), false}}),
                              [&W](QIODevice* S) { return W.ReadSettingsFromStream(S); }));
    for (int i = 0; i < W.LayerCount(); ++i)
        EXPECT_EQ(W.GetLayer(i)->Visible(), W.GetLayer(i)->Name() != QStringLiteral("Väggar Ω"));
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// Names that differ from the tables' only in the case of Å, Ä, Ö and É,
// written in "\U+XXXX" codes (release 2000) or in UTF-8 (release 2018), name
// what the tables name, as ezdxf reads them: one layer each, named as the
// layer table names it, with its colour and state (frozen, off); the block a
// reference names in lower case is drawn; a leader's arrowhead is as large as
// the dimension style it names in lower case makes it.
TEST_F(CADDrawingFromCAD, NamesDifferingOnlyInTheCaseOfAnyLetterNameWhatTheTablesName)
{
    EXPECT_TRUE(Bytes(QStringLiteral("names_r2000")).contains("insida-v\\U+00E4gg"));
    EXPECT_TRUE(Bytes(QStringLiteral("names_r2018")).contains(QStringLiteral("insida-vägg").toUtf8()));
    for (const QString& Name :
         {QStringLiteral("names_r2000"), QStringLiteral("names_r2018"), QStringLiteral("names_tables_last")}) {
        SCOPED_TRACE(Name.toStdString());
        auto D = Load(Name);
        ExpectAsEzdxf(Name, *D);

        QHash<QString, TExpectedLayer> Table;
        QStringList Expected, Read;
        for (const TExpectedLayer& L : Files->Layers.value(Name)) {
            Table.insert(L.Name, L);
            Expected << L.Name;
        }
        for (int i = 0; i < D->LayerCount(); ++i)
            Read << D->LayerName(i);
        Expected.sort();
        Read.sort();
        EXPECT_EQ(Read.join(QLatin1Char(',')).toStdString(), Expected.join(QLatin1Char(',')).toStdString());
        // Each layer is shown as ezdxf's; everything, the block's entities of
        // layer "0" on the reference's layer too, is drawn in its layer's
        // colour.
        const auto Layer = [&](int AIndex) {
            const auto It = Table.constFind(D->LayerName(AIndex));
            EXPECT_TRUE(It != Table.constEnd()) << "not in the table: " << D->LayerName(AIndex).toStdString();
            return It != Table.constEnd() ? *It : TExpectedLayer{{}, 0xFFFFFFFF, false};
        };
        for (int i = 0; i < D->LayerCount(); ++i)
            EXPECT_EQ(D->LayerVisible(i), Layer(i).bShown) << D->LayerName(i).toStdString();
        for (const TCADDrawing::TPrim& P : D->Prims())
            EXPECT_EQ(P.Rgb, Layer(P.Layer).Rgb) << D->LayerName(P.Layer).toStdString();

        // The block's entities lie in ezdxf's box of the reference.
        const TRPoint DoorMin = Point(Name + QStringLiteral("_door_min"));
        const TRPoint DoorMax = Point(Name + QStringLiteral("_door_max"));
        int Parts = 0;
        for (const TCADDrawing::TPrim& P : D->Prims())
            Parts += P.Bounds.x1 >= DoorMin.x - 1e-6 && P.Bounds.y1 >= DoorMin.y - 1e-6 &&
                     P.Bounds.x2 <= DoorMax.x + 1e-6 && P.Bounds.y2 <= DoorMax.y + 1e-6;
        EXPECT_EQ(Parts, int(Value(Name + QStringLiteral("_door_parts"))));

        // The leader (all that is drawn below the line) fills ezdxf's box:
        // its arrowhead is as wide as the style's size of 60 makes it. (A
        // style whose table comes after the leader is not known when the
        // leader is read.)
        if (Name == QLatin1String("names_tables_last"))
            continue;
        TRRect Leader{1e300, 1e300, -1e300, -1e300};
        for (const TCADDrawing::TPrim& P : D->Prims()) {
            if (!D->PrimVisible(P) || P.Bounds.y2 > -100)
                continue;
            Leader = TRRect{std::min(Leader.x1, P.Bounds.x1), std::min(Leader.y1, P.Bounds.y1),
                            std::max(Leader.x2, P.Bounds.x2), std::max(Leader.y2, P.Bounds.y2)};
        }
        const TRPoint LeaderMin = Point(Name + QStringLiteral("_leader_min"));
        const TRPoint LeaderMax = Point(Name + QStringLiteral("_leader_max"));
        EXPECT_NEAR(Leader.x1, LeaderMin.x, 0.5);
        EXPECT_NEAR(Leader.y1, LeaderMin.y, 0.5);
        EXPECT_NEAR(Leader.x2, LeaderMax.x, 0.5);
        EXPECT_NEAR(Leader.y2, LeaderMax.y, 0.5);
    }
}

// Drawings of release 2000 saved in the code page of their CAD program's
// language (Central European, Cyrillic, also in binary form, Greek,
// Japanese, Chinese, Western, and every other page CAD programs write) have
// their layers' names, texts, paragraphs and attribute values read in that
// page, as ezdxf reads them; so has one whose header names its page in lower
// case or with another prefix ("DOS932", "dos932"), and one whose layer and
// text are the one character 墙, whose GBK
// bytes are also valid UTF-8. A page no decoder knows and a DOS page are
// read as Windows-1252, as ezdxf reads them; a drawing naming no page or
// Windows-1252, its strings in UTF-8, as it was written; one of release 2018
// in UTF-8, whatever page it names. The layer's name is what a project
// stores.
TEST_F(CADDrawingFromCAD, StringsAreReadInTheCodePageTheDrawingNames)
{
    // The files hold the pages' bytes: "Перегородка" in Windows-1251, "墙"
    // in GBK.
    const QByteArray Cyrillic("\xCF\xE5\xF0\xE5\xE3\xEE\xF0\xEE\xE4\xEA\xE0");
    for (const char* Name : {"cp_cp1251", "cp_cp1251_bin"}) {
        EXPECT_TRUE(Bytes(QLatin1String(Name)).contains(Cyrillic)) << Name;
        EXPECT_TRUE(Bytes(QLatin1String(Name)).contains("ANSI_1251")) << Name;
    }
    EXPECT_TRUE(Bytes(QStringLiteral("cp_gbk_one")).contains("\n\xC7\xBD\n"));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_none_utf8")).contains(QStringLiteral("Перегородка").toUtf8()));
    EXPECT_FALSE(Bytes(QStringLiteral("cp_none_utf8")).contains("DWGCODEPAGE"));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_ansi_1252_utf8")).contains("ANSI_1252"));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_ansi_1252_utf8")).contains(QStringLiteral("Перегородка").toUtf8()));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_dos850")).contains("DOS850"));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_lower_case_page")).contains("\nansi_1251\n"));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_DOS932")).contains("\nDOS932\n"));
    EXPECT_TRUE(Bytes(QStringLiteral("cp_dos932")).contains("\ndos932\n"));

    for (const char* Drawing :
         {"cp_cp1250", "cp_cp1251", "cp_cp1251_bin", "cp_cp1253", "cp_cp932", "cp_gbk", "cp_cp1252", "cp_cp874",
          "cp_cp949", "cp_cp950", "cp_cp1254", "cp_cp1255", "cp_cp1256", "cp_cp1257", "cp_cp1258",
          "cp_lower_case_page", "cp_DOS932", "cp_dos932", "cp_gbk_one", "cp_ansi_9999", "cp_dos850", "cp_none_utf8", "cp_ansi_1252_utf8",
          "cp_r2018"}) {
        const QString Name = QLatin1String(Drawing);
        SCOPED_TRACE(Drawing);
        auto D = Load(Name);
        ExpectAsEzdxf(Name, *D, false);
        ExpectNamesAndTextsAsListed(Name, *D);
    }

    // The project stores the layer under its name as read (in UTF-16).
    TCADWrapper W;
    ASSERT_TRUE(W.OpenFile(Files->Path(QStringLiteral("cp_cp1251"))));
    const QByteArray Record = WrittenBytes([&W](QIODevice* S) { W.SaveSettingsToStream(S); });
    const QString Layer = QStringLiteral("ПЕРЕГОРОДКА");
    EXPECT_TRUE(Record.contains(QByteArray(reinterpret_cast<const char*>(Layer.utf16()), Layer.size() * 2)));
}

// Names and texts holding MIF codes ("\M+nXXYY", a character of the
// double-byte page n by its two bytes) read as the characters the codes stand
// for, as Python's codecs read the bytes, in every release and whatever page
// the drawing names: GBK codes in a release 2000 drawing in GBK (a layer, a
// text, a big font's paragraph, an attribute, a dimension's text), Shift-JIS
// codes in one in Windows-1252, Big5 codes in one of release 2004 in Big5
// (the second byte of ソ, 表 and 功 is a backslash), Wansung codes in one of
// release 12, and a code that a paragraph's chunks split. A backslash escaped
// in a paragraph, the page's own bytes of 功 before the letters of a code, and
// codes that cannot be read (Johab where Qt has no decoder for it, bytes the
// page does not define, an unknown page, too few digits) stay as written. A
// layer the table names in codes and a line by the page's bytes are one
// layer, of the table's colour; a block named in codes is drawn where it is
// inserted by its codes and by the page's bytes; a project that stored the
// layer under its codes finds it.
TEST_F(CADDrawingFromCAD, MifCodesReadAsTheCharactersTheyStandFor)
{
    const QByteArray Gbk = Bytes(QStringLiteral("mif_gbk"));
    EXPECT_TRUE(Gbk.contains("\n\\M+5C7BD\n"));      // the layer table names 墙 in codes,
    EXPECT_TRUE(Gbk.contains("\n  8\n\xC7\xBD\n"));  // the line in its GBK bytes
    EXPECT_TRUE(Gbk.contains("\n  2\n\\M+5C3C5\n")); // the block 门 in codes,
    EXPECT_TRUE(Gbk.contains("\n  2\n\xC3\xC5\n"));  // a reference in its GBK bytes
    EXPECT_TRUE(Bytes(QStringLiteral("mif_split")).contains("\\M+5D\n  1\n4EB"));

    for (const char* Drawing : {"mif_gbk", "mif_sjis", "mif_big5", "mif_r12", "mif_split"}) {
        const QString Name = QLatin1String(Drawing);
        SCOPED_TRACE(Drawing);
        auto D = Load(Name);
        ExpectNamesAndTextsAsListed(Name, *D);
    }

    auto D = Load(QStringLiteral("mif_gbk"));
    const QString Wall = QStringLiteral("墙");
    int WallLayer = -1, WallLayers = 0, WallLines = 0;
    for (int i = 0; i < D->LayerCount(); ++i)
        if (D->LayerName(i) == Wall) {
            WallLayer = i;
            ++WallLayers;
        }
    EXPECT_EQ(WallLayers, 1);
    for (const TCADDrawing::TPrim& P : D->Prims())
        if (P.Layer == WallLayer) {
            ++WallLines;
            EXPECT_EQ(P.Rgb, std::uint32_t(Value(QStringLiteral("mif_gbk_wall_colour"))));
        }
    EXPECT_EQ(WallLines, 1);
    // The block's line, 100 long, at each reference.
    for (const char* Reference : {"mif_gbk_door_by_codes", "mif_gbk_door_by_bytes"}) {
        const TRPoint At = Point(QLatin1String(Reference));
        int Lines = 0;
        for (const TCADDrawing::TPrim& P : D->Prims())
            Lines += P.Kind == TCADDrawing::TPrimKind::Path && std::fabs(P.Bounds.x1 - At.x) < 1e-6 &&
                     std::fabs(P.Bounds.x2 - At.x - 100) < 1e-6 && std::fabs(P.Bounds.y1 - At.y) < 1e-6 &&
                     std::fabs(P.Bounds.y2 - At.y) < 1e-6;
        EXPECT_EQ(Lines, 1) << Reference;
    }

    // A project saved when the layer was shown under its codes hides it.
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    ASSERT_TRUE(ReadFromBytes(LayerRecord(QStringLiteral("mif_gbk"), {{QStringLiteral("\\M+5C7BD"), false}}),
                              [&W](QIODevice* S) { return W.ReadSettingsFromStream(S); }));
    int Hidden = 0;
    for (int i = 0; i < W.LayerCount(); ++i) {
        EXPECT_EQ(W.GetLayer(i)->Visible(), W.GetLayer(i)->Name() != Wall) << W.GetLayer(i)->Name().toStdString();
        Hidden += !W.GetLayer(i)->Visible();
    }
    EXPECT_EQ(Hidden, 1);
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// A project's record names a layer in any of its spellings. One saved while
// the table's spelling and the entities' were read as two layers names both,
// the table's first: the one layer is now shown as the entities were then.
// A choice stored for a frozen layer wins over the file's.
TEST_F(CADDrawingFromCAD, AStoredLayerChoiceFindsTheLayerInAnyOfItsSpellings)
{
    TScopedQueuedDialogs Dialogs;
    const QString Walls = QStringLiteral("INSIDA-VÄGG"), Outer = QStringLiteral("ÅÖÉ-YTTRE");
    struct TCase {
        std::vector<std::pair<QString, bool>> Stored;
        QString Layer;
        bool bShown;
    };
    const TCase Cases[] = {
        {{{Walls, false}, {QStringLiteral("insida-vägg"), true}}, Walls, true},
        {{{Walls, true}, {QStringLiteral("insida-vägg"), false}}, Walls, false},
        {{{QStringLiteral("Insida-V\\U+00e4gg"), false}}, Walls, false},
        {{{QStringLiteral("åöé-yttre"), true}}, Outer, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Stored.front().first.toStdString());
        TCADWrapper W;
        ASSERT_TRUE(ReadFromBytes(LayerRecord(QStringLiteral("names_r2000"), C.Stored),
                                  [&W](QIODevice* S) { return W.ReadSettingsFromStream(S); }));
        int Found = 0;
        for (int i = 0; i < W.LayerCount(); ++i) {
            if (W.GetLayer(i)->Name().compare(C.Layer, Qt::CaseInsensitive) != 0)
                continue;
            ++Found;
            EXPECT_EQ(W.GetLayer(i)->Name().toStdString(), C.Layer.toStdString());
            EXPECT_EQ(W.GetLayer(i)->Visible(), C.bShown);
        }
        EXPECT_EQ(Found, 1);
    }
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// An aligned text is scaled whole, a fitted one in its width, so that its
// baseline runs from its first point to its second.
TEST_F(CADDrawingFromCAD, AlignedAndFittedTextsFillTheLineBetweenTheirPoints)
{
    auto D = Load(QStringLiteral("aligned"));
    ExpectAsEzdxf(QStringLiteral("aligned"), *D, false);
    int Checked = 0;
    for (const TCADDrawing::TPrim& P : D->Prims()) {
        const TCADDrawing::TText& T = D->Text(P);
        const QString Name = T.Lines.join(QString());
        SCOPED_TRACE(Name.toStdString());
        const TRPoint A = Point(Name + QStringLiteral("_1")), B = Point(Name + QStringLiteral("_2"));
        const double Length = std::hypot(B.x - A.x, B.y - A.y);
        EXPECT_NEAR(T.X, A.x, 1e-9);
        EXPECT_NEAR(T.Y, A.y, 1e-9);
        EXPECT_NEAR(T.Angle, std::atan2(B.y - A.y, B.x - A.x), 1e-9);
        // From the first point to the second, as ezdxf bounds the text.
        EXPECT_NEAR(P.Bounds.x1, Value(Name + QStringLiteral("_x1")), 0.01 * Length);
        EXPECT_NEAR(P.Bounds.x2, Value(Name + QStringLiteral("_x2")), 0.01 * Length);
        if (Name == QLatin1String("ALIGNED"))
            EXPECT_DOUBLE_EQ(T.WidthFactor, 1.0);
        else
            EXPECT_NEAR(T.Height, Value(Name + QStringLiteral("_height")), 1e-9);
        ++Checked;
    }
    EXPECT_EQ(Checked, 3);
}

TEST_F(CADDrawingFromCAD, HatchSeedPointsAreNoBoundary)
{
    auto D = Load(QStringLiteral("hatch_seeds"));
    ExpectAsEzdxf(QStringLiteral("hatch_seeds"), *D);
}

// Every corner of the bands ezdxf builds of the wide polylines is a corner
// of the outlines drawn, and every corner drawn one of ezdxf's.
TEST_F(CADDrawingFromCAD, WidePolylinesAreDrawnAsTheOutlinesOfTheirBands)
{
    auto D = Load(QStringLiteral("wide"));
    ExpectAsEzdxf(QStringLiteral("wide"), *D);
    std::vector<TRPoint> Theirs, Ours;
    for (auto It = Files->Points.cbegin(); It != Files->Points.cend(); ++It)
        if (It.key().startsWith(QLatin1String("wide_")))
            Theirs.push_back(It.value());
    for (const TCADDrawing::TPrim& P : D->Prims())
        for (std::uint32_t i = 0; i < P.Count; ++i)
            Ours.push_back({D->PathVertices(P)[i].x, D->PathVertices(P)[i].y});
    ASSERT_FALSE(Theirs.empty());
    auto Near = [](const TRPoint& Q, const std::vector<TRPoint>& AOf) {
        return std::any_of(AOf.begin(), AOf.end(),
                           [&Q](const TRPoint& R) { return std::hypot(R.x - Q.x, R.y - Q.y) < 1e-6; });
    };
    for (const TRPoint& Q : Theirs)
        EXPECT_TRUE(Near(Q, Ours)) << "ezdxf's corner " << Q.x << "," << Q.y;
    for (const TRPoint& Q : Ours)
        EXPECT_TRUE(Near(Q, Theirs)) << "our corner " << Q.x << "," << Q.y;
}

// The same drawing in binary form is read as in its text form.
TEST_F(CADDrawingFromCAD, BinaryDrawingsAreReadAsTheirTextForm)
{
    for (const QString& Version : {QStringLiteral("R2018"), QStringLiteral("R12")}) {
        SCOPED_TRACE(Version.toStdString());
        auto Binary = Load(QStringLiteral("binary_") + Version);
        auto Text = Load(QStringLiteral("text_") + Version);
        ExpectAsEzdxf(QStringLiteral("binary_") + Version, *Binary);
        EXPECT_EQ(TextsOf(*Binary), QStringList{QStringLiteral("Fläkt")});
        ASSERT_EQ(Binary->Prims().size(), Text->Prims().size());
        for (std::size_t i = 0; i < Binary->Prims().size(); ++i) {
            const TRRect& A = Binary->Prims()[i].Bounds;
            const TRRect& B = Text->Prims()[i].Bounds;
            EXPECT_EQ(Binary->Prims()[i].Rgb, Text->Prims()[i].Rgb) << i;
            EXPECT_NEAR(A.x1, B.x1, 1e-9) << i;
            EXPECT_NEAR(A.y1, B.y1, 1e-9) << i;
            EXPECT_NEAR(A.x2, B.x2, 1e-9) << i;
            EXPECT_NEAR(A.y2, B.y2, 1e-9) << i;
        }
    }
}

// A file is read or refused by what it holds and where it ends; a refusal
// names its cause.
TEST_F(CADDrawingFromCAD, FilesEndingEarlyOrHoldingPicturesOnlyAreReadOrRefusedByWhatTheyHold)
{
    const QByteArray Hatches = Bytes(QStringLiteral("hatch_seeds"));
    const QByteArray Binary = Bytes(QStringLiteral("binary_R2018"));
    const qsizetype Eof = Hatches.lastIndexOf("EOF");
    const qsizetype EofCode = Hatches.lastIndexOf('\n', Hatches.lastIndexOf('\n', Eof - 1) - 1) + 1;
    ASSERT_GT(EofCode, 0);
    const struct {
        const char* What;
        QByteArray Data;
        const char* Like;   // read as this drawing
        const char* Cause;  // else refused with this cause
    } Cases[] = {
        {"sections closed, no end mark", Hatches.left(EofCode), "hatch_seeds", nullptr},
        {"cut in the entities", Hatches.left(Hatches.indexOf("ENTITIES") + 400), nullptr, "avkortad"},
        {"pictures only", Bytes(QStringLiteral("pictures")), nullptr, "bara bilder"},
        {"binary cut off", Binary.left(Binary.size() * 2 / 3), nullptr, "binära DXF-filen är avkortad"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TCADDrawing D;
        QString Cause;
        const bool bRead = D.LoadFromData(C.Data, Cause);
        if (C.Like) {
            EXPECT_TRUE(bRead) << Cause.toStdString();
            if (bRead)
                ExpectAsEzdxf(QString::fromLatin1(C.Like), D);
        } else {
            EXPECT_FALSE(bRead);
            EXPECT_TRUE(Cause.contains(QString::fromUtf8(C.Cause))) << Cause.toStdString();
        }
    }
}

// Integer group codes holding values outside int count as not given: the
// entity keeps its default (its layer's colour, open, straight leaders).
TEST_F(CADDrawingFromCAD, IntegerValuesOutsideIntLeaveTheDefault)
{
    const QByteArray Text =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nWALLS\n70\n0\n62\n5\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLINE\n8\nWALLS\n62\n1e48\n10\n0\n20\n0\n11\n100\n21\n0\n"
        "0\nLINE\n8\nWALLS\n420\n1e30\n10\n0\n20\n10\n11\n100\n21\n10\n"
        "0\nLWPOLYLINE\n8\nWALLS\n90\n3\n70\n1e20\n10\n0\n20\n20\n10\n50\n20\n20\n10\n50\n20\n30\n"
        "0\nENDSEC\n0\nEOF\n";
    TCADDrawing D;
    QString Cause;
    ASSERT_TRUE(D.LoadFromData(Text, Cause)) << Cause.toStdString();
    ASSERT_EQ(D.Prims().size(), 3u);
    for (const TCADDrawing::TPrim& P : D.Prims())
        EXPECT_EQ(P.Rgb, AciColour(5));
    EXPECT_FALSE(D.Prims()[2].Closed);

    // A multileader's leader type and text attachment.
    QByteArray Leaders = Bytes(QStringLiteral("multileaders"));
    int Replaced = 0;
    for (const QByteArray& Code : {QByteArray("\n170\n"), QByteArray("\n171\n")}) {
        for (qsizetype At = Leaders.indexOf(Code, Leaders.indexOf("MULTILEADER")); At >= 0;
             At = Leaders.indexOf(Code, At + 1)) {
            const qsizetype From = At + Code.size(), To = Leaders.indexOf('\n', From);
            Leaders.replace(From, To - From, "-1e40");
            ++Replaced;
        }
    }
    ASSERT_GT(Replaced, 0);
    TCADDrawing M;
    ASSERT_TRUE(M.LoadFromData(Leaders, Cause)) << Cause.toStdString();
    ExpectAsEzdxf(QStringLiteral("multileaders"), M);
}

// The group codes read beside dxflib (multileaders, dimension blocks,
// extrusions, spaces, layer flags) come from untrusted files: damaged
// drawings are read or refused, never a crash or a hang; a line longer than
// dxflib's line buffer (which made its reader loop for ever) is cut.
TEST_F(CADDrawingFromCAD, DamagedDrawingsAreReadOrRefusedNeverCrashOrHang)
{
#ifdef __SANITIZE_ADDRESS__
    const int Rounds = 5;
    const std::vector<const char*> Names{"multileaders", "dimensions", "cp_gbk"};
#else
    const int Rounds = 60;
    const std::vector<const char*> Names{"multileaders", "dimensions",   "leaders",  "mirrored",
                                         "paper",        "binary_R2018", "cp_cp932", "cp_gbk"};
#endif
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("damaged.dxf"));
    auto Write = [&Path](const QByteArray& AData) {
        QFile Out(Path);
        EXPECT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Out.write(AData);
    };
    std::mt19937 Rng(61);
    const char Bytes[] = {'0', '1', '3', '9', '-', '.', 'e', '{', '}', '\n', ' ', 'A', '\0', '\xff'};
    for (const char* Name : Names) {
        QFile F(Files->Path(QString::fromLatin1(Name)));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray Good = F.readAll();
        // The entities section, where the damage reaches the parts read here.
        const int From = int(Good.indexOf("ENTITIES")), To = int(Good.lastIndexOf("ENDSEC"));
        ASSERT_LT(From, To);
        for (int Round = 0; Round < Rounds; ++Round) {
            QByteArray D = Good;
            for (int k = 1 + int(Rng() % 8); k > 0; --k)
                D[From + int(Rng() % unsigned(To - From))] = Bytes[Rng() % sizeof(Bytes)];
            Write(D);
            TCADDrawing Drawing;
            QString Cause;
            if (!Drawing.LoadFromFile(Path, Cause)) {
                EXPECT_FALSE(Cause.isEmpty()) << Name << " " << Round;
            }
        }
    }
    // A text of 3,000 letters on one line, and a line after it.
    Write("0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n" + QByteArray(3000, 'A') +
          "\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n0\nENDSEC\n0\nEOF\n");
    TCADDrawing Drawing;
    QString Cause;
    ASSERT_TRUE(Drawing.LoadFromFile(Path, Cause)) << Cause.toStdString();
    ASSERT_EQ(Drawing.Prims().size(), 2u);
    EXPECT_EQ(Drawing.Text(Drawing.Prims()[0]).Lines, QStringList{QString(1000, QLatin1Char('A'))});
    EXPECT_EQ(Drawing.Prims()[1].Kind, TCADDrawing::TPrimKind::Path);

    // An array of 100 x 100 references to an array of 1000 x 1000
    // references: refused once the references drawn pass the limit.
    TCADDrawing Grid;
    EXPECT_FALSE(Grid.LoadFromData(
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nEMPTY\n70\n0\n10\n0\n20\n0\n0\nENDBLK\n8\n0\n"
        "0\nBLOCK\n8\n0\n2\nGRID\n70\n0\n10\n0\n20\n0\n"
        "0\nINSERT\n8\n0\n2\nEMPTY\n10\n0\n20\n0\n70\n1000\n71\n1000\n44\n1\n45\n1\n0\nENDBLK\n8\n0\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nGRID\n10\n0\n20\n0\n70\n100\n71\n100\n44\n1000\n45\n1000\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n",
        Cause));
    EXPECT_TRUE(Cause.contains(QStringLiteral("ritobjekt"))) << Cause.toStdString();

    // A code line with bytes after its number: the count it is followed by
    // is checked as dxflib reads it.
    TCADDrawing Counted;
    EXPECT_FALSE(Counted.LoadFromData("0\nSECTION\n2\nENTITIES\n0x\nLWPOLYLINE\n8\n0\n90\n2000000000\n10\n0\n20\n0\n"
                                      "0\nENDSEC\n0\nEOF\n",
                                      Cause));
    EXPECT_TRUE(Cause.contains(QStringLiteral("2000000000"))) << Cause.toStdString();

    // A line 10^16 units away: the snap index, built with the drawing on
    // the worker that reads it, leaves out what it cannot place.
    TCADDrawing Far;
    ASSERT_TRUE(Far.LoadFromData("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1000\n21\n500\n"
                                 "0\nLINE\n8\n0\n10\n100\n20\n12004467952058368\n11\n100\n21\n12004467952058370\n"
                                 "0\nENDSEC\n0\nEOF\n",
                                 Cause))
        << Cause.toStdString();
    EXPECT_NO_THROW(Far.PrepareSnapping());
}
