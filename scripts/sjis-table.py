#!/usr/bin/env python3
"""Writes src/assets/sjis_table.inc: the Shift-JIS (code page 932) table of
src/assets/sjis.cpp, taken from the C library's iconv ("CP932" to UTF-16),
so the game converts exactly as iconv does on every system, without iconv.

    scripts/sjis-table.py > src/assets/sjis_table.inc

One entry per lead byte (0x81-0x9F, 0xE0-0xFC) and trail byte (0x40-0xFC):
the character's UTF-16 code unit, or 0 where iconv refuses the pair. The
test tests/assets/sjis_test.cpp compares the converter with iconv itself."""
import ctypes
import ctypes.util

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
cd = libc.iconv_open(b"UTF-16LE", b"CP932")
assert cd != ctypes.c_void_p(-1).value, "no CP932 converter"


def convert(data):
    libc.iconv(cd, None, None, None, None)
    inbuf = ctypes.create_string_buffer(data, len(data))
    outbuf = ctypes.create_string_buffer(16)
    inp = ctypes.c_void_p(ctypes.addressof(inbuf))
    outp = ctypes.c_void_p(ctypes.addressof(outbuf))
    inleft, outleft = ctypes.c_size_t(len(data)), ctypes.c_size_t(16)
    r = libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                   ctypes.byref(outleft))
    if r == ctypes.c_size_t(-1).value:
        return None
    return outbuf.raw[:16 - outleft.value]


leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
print("// Made by scripts/sjis-table.py from the C library's iconv (CP932): the")
print("// UTF-16 code unit of each lead byte (0x81-0x9F, 0xE0-0xFC) and trail byte")
print("// (0x40-0xFC), 0 where the pair is not a character.")
for lead in leads:
    row = []
    for trail in range(0x40, 0xFD):
        out = convert(bytes([lead, trail]))
        assert out is None or len(out) == 2, (lead, trail, out)
        code = 0 if out is None else int.from_bytes(out, "little")
        assert code != 0 or out is None
        row.append(code)
    print("// lead 0x%02X" % lead)
    for i in range(0, len(row), 12):
        print(" " + "".join(" 0x%04X," % c for c in row[i:i + 12]))
