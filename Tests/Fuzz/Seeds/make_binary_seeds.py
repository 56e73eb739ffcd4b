#!/usr/bin/env python3
"""Remakes the binary fuzz seeds: small cursor files of every depth the reader takes, and small
sound files in the formats the game loads (libsndfile writes them). Run from this folder."""
import ctypes
import ctypes.util
import math
import struct


def dib(width, height, bits, palette_size=None, with_mask=True, pattern=0):
    colours = 1 << bits if bits <= 8 else 0
    if palette_size is not None:
        colours = palette_size
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0, 0, 0, 0,
                         palette_size or 0, 0)
    palette = b''.join(struct.pack('<BBBB', (i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0)
                       for i in range(colours))
    stride = ((width * bits + 31) // 32) * 4
    rows = b''
    for y in range(height):
        row = bytearray(stride)
        for i in range(stride):
            row[i] = (y * 7 + i * 3 + pattern) & 255
        if bits <= 8 and palette_size:
            row = bytearray(b % palette_size if bits == 8 else 0 for b in row)
        rows += bytes(row)
    mask_stride = ((width + 31) // 32) * 4
    mask = b''.join(bytes([0xF0 if y % 2 else 0x0F]) * mask_stride for y in range(height)) if with_mask else b''
    return header + palette + rows + mask


def cursor(images):
    out = struct.pack('<HHH', 0, 2, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for (w, h, hx, hy, data) in images:
        out += struct.pack('<BBBBHHII', w & 255, h & 255, 0, 0, hx, hy, len(data), offset + len(body))
        body += data
    return out + body


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


write('cursor_file/mono.cur', cursor([(16, 16, 0, 0, dib(16, 16, 1))]))
write('cursor_file/nibble.cur', cursor([(8, 8, 3, 4, dib(8, 8, 4, palette_size=5))]))
write('cursor_file/byte.cur', cursor([(12, 6, 11, 5, dib(12, 6, 8, palette_size=16))]))
write('cursor_file/rgb.cur', cursor([(5, 3, 1, 1, dib(5, 3, 24))]))
write('cursor_file/alpha_no_mask.cur', cursor([(4, 4, 2, 2, dib(4, 4, 32, with_mask=False, pattern=5))]))
write('cursor_file/two_sizes.cur', cursor([(16, 16, 1, 1, dib(16, 16, 1)), (32, 32, 5, 5, dib(32, 32, 8, palette_size=2)),
                                         (32, 32, 5, 5, dib(32, 32, 24))]))

# Sound files through libsndfile.
sf = ctypes.CDLL(ctypes.util.find_library('sndfile'))


class SF_INFO(ctypes.Structure):
    _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int), ('channels', ctypes.c_int),
                ('format', ctypes.c_int), ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]


sf.sf_open.restype = ctypes.c_void_p
sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SF_INFO)]
sf.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
sf.sf_close.argtypes = [ctypes.c_void_p]
SFM_WRITE = 0x20
WAV, OGG, MPEG = 0x010000, 0x200000, 0x230000
PCM_U8, PCM_16, FLOAT, VORBIS, MP3 = 0x0005, 0x0002, 0x0006, 0x0060, 0x0082


def sound(path, fmt, channels, rate, frames):
    info = SF_INFO(0, rate, channels, fmt, 0, 0)
    handle = sf.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        raise SystemExit('cannot write ' + path)
    data = (ctypes.c_float * (frames * channels))(
        *[0.5 * math.sin(i * 0.07 * (1 + i % channels)) for i in range(frames * channels)])
    sf.sf_writef_float(handle, data, frames)
    sf.sf_close(handle)


sound('sound_decoder/mono16.wav', WAV | PCM_16, 1, 8000, 64)
sound('sound_decoder/stereo_u8.wav', WAV | PCM_U8, 2, 11025, 32)
sound('sound_decoder/six_float.wav', WAV | FLOAT, 6, 48000, 16)
sound('sound_decoder/mono.ogg', OGG | VORBIS, 1, 8000, 400)
sound('sound_decoder/stereo.mp3', MPEG | MP3, 2, 8000, 600)
