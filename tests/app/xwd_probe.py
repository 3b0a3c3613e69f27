#!/usr/bin/env python3
"""Reads an X window dump (Xvfb's -fbdir screen file, 32 bits per pixel) and
prints or checks pixels of a window inside it; optionally writes the window's
area as a PNG. Only the standard library: the screen file is plain XWD.

  xwd_probe.py SCREEN OX OY check x,y,RRGGBB,what ...   exit 1 on a mismatch
  xwd_probe.py SCREEN OX OY count L,T,R,B,RRGGBB MIN   at least MIN pixels of that colour
  xwd_probe.py SCREEN OX OY png W H OUT.png
"""
import struct
import sys
import zlib


def load(path):
    data = open(path, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    header_size, _, _, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    ncolors = header[19]
    if bits_per_pixel != 32:
        sys.exit('xwd_probe: only 32-bit screens (Xvfb -screen 0 WxHx24)')
    offset = header_size + 12 * ncolors
    pixels = data[offset:offset + bytes_per_line * height]
    fmt = '<I' if byte_order == 0 else '>I'

    def shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)

    def pixel(x, y):
        (v,) = struct.unpack_from(fmt, pixels, y * bytes_per_line + 4 * x)
        return ((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs)

    return width, height, pixel


def main():
    screen, ox, oy, command = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    _, _, pixel = load(screen)
    at = lambda x, y: pixel(ox + x, oy + y)
    if command == 'check':
        bad = 0
        for probe in sys.argv[5:]:
            x, y, colour, what = probe.split(',', 3)
            want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
            got = at(int(x), int(y))
            ok = got == want
            bad += not ok
            print('%-4s %-32s (%s, %s) want #%s got #%02x%02x%02x' % ('ok' if ok else 'BAD', what, x, y, colour, *got))
        sys.exit(1 if bad else 0)
    if command == 'count':
        l, t, r, b, colour = sys.argv[5].split(',')
        want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        n = sum(at(x, y) == want for y in range(int(t), int(b)) for x in range(int(l), int(r)))
        print('%d pixels of #%s in (%s, %s, %s, %s)' % (n, colour, l, t, r, b))
        sys.exit(0 if n >= int(sys.argv[6]) else 1)
    if command == 'png':
        w, h, out = int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]
        rows = b''.join(b'\0' + bytes(c for x in range(w) for c in at(x, y)) for y in range(h))
        chunk = lambda kind, body: struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
        png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + \
            chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b'')
        open(out, 'wb').write(png)
        return
    sys.exit('xwd_probe: unknown command ' + command)


main()
