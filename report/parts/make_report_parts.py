#!/usr/bin/python3
"""Makes the report's fixed binary parts and writes them as one C++ source.

Fonts: subsets of the two DejaVu Sans programs covering Windows-1252, their Widths for the codes
32 to 255 and the descriptor values. ICC profiles: the two profiles given, zlib-compressed.
Images: the logo and the three status watermarks as 8-bit palette indices (drawn here so the
build needs no artwork files), with their palettes.
Usage: make_report_parts.py OUT.cpp BOLD.ttf REGULAR.ttf SRGB.icc OUTPUT.icc
"""
import io
import math
import sys
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont

UNDEFINED = {127, 129, 141, 143, 144, 157}


def cp1252_chars():
    out = {}
    for code in range(32, 256):
        if code in UNDEFINED:
            continue
        out[code] = bytes([code]).decode('cp1252')
    return out


def glyph_top(font, cmap, ch):
    glyph = font['glyf'][cmap[ord(ch)]]
    return getattr(glyph, 'yMax', 0)


def make_font(path):
    chars = cp1252_chars()
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.drop_tables += ['FFTM', 'GPOS', 'GSUB', 'GDEF', 'kern', 'MATH']
    options.layout_features = []
    options.hinting = True
    font = TTFont(path)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(c) for c in chars.values()])
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    program = buf.getvalue()
    font = TTFont(io.BytesIO(program))
    cmap = font.getBestCmap()
    upem = font['head'].unitsPerEm
    hmtx = font['hmtx']
    scale = 1000.0 / upem
    widths = []
    for code in range(32, 256):
        ch = chars.get(code)
        glyph = cmap.get(ord(ch)) if ch is not None else None
        widths.append(int(round(hmtx[glyph][0] * scale)) if glyph else 0)
    head, hhea, os2 = font['head'], font['hhea'], font['OS/2']
    name = font['name'].getDebugName(6)
    metrics = {
        'name': name,
        'ascent': int(round(hhea.ascent * scale)),
        'descent': int(round(hhea.descent * scale)),
        'cap': int(round(glyph_top(font, cmap, 'H') * scale)),
        'xheight': int(round(glyph_top(font, cmap, 'x') * scale)),
        'bbox': [int(round(v * scale)) for v in (head.xMin, head.yMin, head.xMax, head.yMax)],
        'weight': os2.usWeightClass,
    }
    return program, widths, metrics


def palette_bytes(colours):
    return bytes(v for rgb in colours for v in rgb)


def logo():
    # 229 colours: a ramp from white to a deep blue; a ring with a bar, the suite's mark.
    colours = []
    for i in range(229):
        t = i / 228.0
        colours.append((int(255 - 235 * t), int(255 - 200 * t), int(255 - 95 * t)))
    w, h = 141, 183
    pixels = bytearray(w * h)
    cx, cy, r = 70.0, 80.0, 58.0
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - cx, y - cy)
            v = 0
            if abs(d - r) < 12:
                v = 228 - int(abs(d - r) * 8)
            elif x > 80 and y > 120 and abs((x - 80) - (y - 120)) < 10 and y < 175:
                v = 200
            elif d < r - 12:
                v = int(40 * (1 - d / r))
            pixels[y * w + x] = max(0, min(228, v))
    return palette_bytes(colours), bytes(pixels), w, h


def tinted(base, count):
    # Index 0 is white (the page), the others run to the tint's strongest pale shade.
    out = []
    for i in range(count):
        t = i / (count - 1)
        out.append(tuple(int(255 - (255 - c) * t) for c in base))
    return out


def watermark(kind):
    if kind == 'OK':
        w, h, count, base = 485, 478, 15, (170, 225, 170)
    elif kind == 'ERR':
        w, h, count, base = 472, 477, 16, (240, 170, 180)
    else:
        w, h, count, base = 89, 515, 16, (250, 205, 150)
    pixels = bytearray(w * h)

    def dist_seg(px, py, ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
        return math.hypot(px - ax - t * dx, py - ay - t * dy)

    if kind == 'OK':
        segments, thick = [(40, 250, 180, 420), (180, 420, 450, 60)], 45
    elif kind == 'ERR':
        segments, thick = [(50, 50, 420, 425), (420, 50, 50, 425)], 45
    else:
        segments, thick = [(44, 30, 44, 380)], 36
    for y in range(h):
        for x in range(w):
            d = min(dist_seg(x, y, *s) for s in segments)
            if kind == 'NO':
                d = min(d, math.hypot(x - 44, y - 470) - 5)
            if d < thick:
                pixels[y * w + x] = max(1, count - 1 - int(d / thick * (count - 2)))
    return palette_bytes(tinted(base, count)) + b'\r\n', bytes(pixels), w, h


def main():
    out, bold, regular, srgb, output = sys.argv[1:6]
    parts = {}
    props = {}
    parts['IDR_PART002'] = zlib.compress(open(srgb, 'rb').read(), 9)
    parts['IDR_PART010'] = zlib.compress(open(output, 'rb').read(), 9)
    logo_palette, logo_pixels, _, _ = logo()
    for kind in ('OK', 'ERR', 'NO'):
        parts['IDR_PART003' + kind] = zlib.compress(logo_palette, 9)
        palette, pixels, w, h = watermark(kind)
        parts['IDR_PART004' + kind] = palette
        parts['IDR_PART006' + kind] = zlib.compress(pixels, 9)
        props[{'ERR': 7008, 'NO': 7009, 'OK': 7010}[kind]] = '<Width>%d</Width><Height>%d</Height>' % (w, h)
    parts['IDR_PART005'] = zlib.compress(logo_pixels, 9)
    fonts = []
    for key, number, path in (('IDR_PART007', 7011, bold), ('IDR_PART008', 7012, regular)):
        program, widths, metrics = make_font(path)
        parts[key] = zlib.compress(program, 9)
        props[number] = '<Length1>%d</Length1><Glyphs>%d</Glyphs>' % (
            len(program), len(TTFont(io.BytesIO(program)).getGlyphOrder()))
        fonts.append((widths, metrics))

    def array(data):
        return ','.join(str(b) for b in data)

    with open(out, 'w') as f:
        f.write('// Generated by report/parts/make_report_parts.py: do not edit.\n')
        f.write('#include "report/report_parts.h"\n\nnamespace {\n')
        names = sorted(parts)
        for i, name in enumerate(names):
            f.write('const unsigned char kPart%d[] = {%s};\n' % (i, array(parts[name])))
        f.write('const CqemReportPartBytes kParts[] = {\n')
        for i, name in enumerate(names):
            f.write('  {"%s", kPart%d, sizeof kPart%d},\n' % (name, i, i))
        f.write('};\nconst CqemReportPartProperty kProperties[] = {\n')
        for number in sorted(props):
            f.write('  {%d, "%s"},\n' % (number, props[number]))
        f.write('};\nconst CqemReportFontMetrics kFonts[2] = {\n')
        for widths, m in fonts:
            f.write('  {"%s", %d, %d, %d, %d, %d, {%s}, {%s}},\n' % (
                m['name'], m['ascent'], m['descent'], m['cap'], m['xheight'], m['weight'],
                array(m['bbox']), array(widths)))
        f.write('};\n}  // namespace\n\n')
        f.write('std::span<const CqemReportPartBytes> CqemReportPartTable() noexcept { return kParts; }\n')
        f.write('std::span<const CqemReportPartProperty> CqemReportPropertyTable() noexcept { return kProperties; }\n')
        f.write('const CqemReportFontMetrics& CqemReportFont(bool bold) noexcept { return kFonts[bold ? 0 : 1]; }\n')


if __name__ == '__main__':
    main()
