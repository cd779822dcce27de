#!/usr/bin/env python3
"""The wall's pictures compared pixel for pixel, channel by channel: PNG
decoded here with zlib alone (8-bit grey, grey and alpha, RGB or RGBA, not
interlaced: what libpng writes for the wall and ImageMagick for its crops).

usage: compare_png.py size PICTURE
           prints WxH
       compare_png.py differ A CROP B CROP CHANNELS
           prints "D N": of the N pixels of A's CROP (WxH+X+Y, or "all"), how
           many differ from B's CROP in any of CHANNELS (some of r, g, b),
           then where the first one is and its values
       compare_png.py lit PICTURE CROP
           prints how many pixels of CROP are not the white background
       compare_png.py mean A CROP B CROP
           prints "R G B": the mean difference of A's CROP from B's, channel
           by channel (0 to 255), for pictures that a lossy codec has been through
"""
import struct
import sys
import zlib


class Picture:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise SystemExit(f"compare_png.py: {path} is no PNG")
        at, idat, header = 8, [], None
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
                raise SystemExit(f"compare_png.py: {path}: a {kind!r} chunk fails its CRC")
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat.append(body)
            elif kind == b"IEND":
                break
            at += 12 + length
        width, height, depth, colour, _, _, interlace = header
        channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
        if depth != 8 or channels is None or interlace != 0:
            raise SystemExit(f"compare_png.py: {path}: depth {depth}, colour type {colour}, interlace {interlace}")
        raw = zlib.decompress(b"".join(idat))
        stride = width * channels
        rows, previous = [], bytearray(stride)
        for y in range(height):
            line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
            kind, row = line[0], bytearray(line[1:])
            bpp = channels
            if kind == 1:
                for i in range(bpp, stride):
                    row[i] = (row[i] + row[i - bpp]) & 255
            elif kind == 2:
                for i in range(stride):
                    row[i] = (row[i] + previous[i]) & 255
            elif kind == 3:
                for i in range(stride):
                    left = row[i - bpp] if i >= bpp else 0
                    row[i] = (row[i] + ((left + previous[i]) >> 1)) & 255
            elif kind == 4:
                for i in range(stride):
                    a = row[i - bpp] if i >= bpp else 0
                    b = previous[i]
                    c = previous[i - bpp] if i >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise SystemExit(f"compare_png.py: {path}: row {y} has filter {kind}")
            rows.append(row)
            previous = row
        self.width, self.height, self.channels, self.rows = width, height, channels, rows

    def rgb(self, x, y):
        row, c = self.rows[y], self.channels
        if c < 3:
            return (row[x * c],) * 3
        return tuple(row[x * c:x * c + 3])


def crop(picture, text):
    if text == "all":
        return picture.width, picture.height, 0, 0
    size, x, y = text.split("+")
    w, h = size.split("x")
    w, h, x, y = int(w), int(h), int(x), int(y)
    if x + w > picture.width or y + h > picture.height:
        raise SystemExit(f"compare_png.py: {text} lies beyond {picture.width}x{picture.height}")
    return w, h, x, y


def main(argv):
    if argv[1] == "size":
        p = Picture(argv[2])
        print(f"{p.width}x{p.height}")
    elif argv[1] == "differ":
        a, b = Picture(argv[2]), Picture(argv[4])
        wa, ha, xa, ya = crop(a, argv[3])
        wb, hb, xb, yb = crop(b, argv[5])
        if (wa, ha) != (wb, hb):
            raise SystemExit(f"compare_png.py: {argv[3]} and {argv[5]} are not of one size")
        channels = ["rgb".index(c) for c in argv[6]]
        differing, first = 0, ""
        for y in range(ha):
            for x in range(wa):
                pa, pb = a.rgb(xa + x, ya + y), b.rgb(xb + x, yb + y)
                if any(pa[c] != pb[c] for c in channels):
                    if differing == 0:
                        first = f", the first at {x},{y} of the crop: {pa} and {pb}"
                    differing += 1
        print(f"{differing} {wa * ha}{first}")
    elif argv[1] == "mean":
        a, b = Picture(argv[2]), Picture(argv[4])
        wa, ha, xa, ya = crop(a, argv[3])
        wb, hb, xb, yb = crop(b, argv[5])
        if (wa, ha) != (wb, hb):
            raise SystemExit(f"compare_png.py: {argv[3]} and {argv[5]} are not of one size")
        sums = [0, 0, 0]
        for y in range(ha):
            for x in range(wa):
                pa, pb = a.rgb(xa + x, ya + y), b.rgb(xb + x, yb + y)
                for c in range(3):
                    sums[c] += abs(pa[c] - pb[c])
        print(" ".join(f"{s / (wa * ha):.3f}" for s in sums))
    elif argv[1] == "lit":
        p = Picture(argv[2])
        w, h, x0, y0 = crop(p, argv[3])
        print(sum(p.rgb(x0 + x, y0 + y) != (255, 255, 255) for y in range(h) for x in range(w)))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
