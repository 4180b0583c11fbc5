#!/usr/bin/env python3
"""Writes the seed corpora of the image and video fuzz targets (fuzz/corpus/<target>/), each seed
a few hundred bytes: PNGs through the test fixtures' writer (zlib and struct only), JPEGs through
libjpeg-turbo's cjpeg and jpegtran (Debian's libjpeg-turbo-progs, needed only to run this
script), .y4m clips by hand."""

import importlib.util
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def load_png_writer():
    path = os.path.join(ROOT, "tests", "game_services", "fixtures", "make_png_fixtures.py")
    spec = importlib.util.spec_from_file_location("make_png_fixtures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def png_seeds():
    w = load_png_writer()
    fixtures = os.path.join(ROOT, "tests", "game_services", "fixtures")
    for name in ["grey16.png", "rgba16.png", "rgb16_gamma.png", "palette2.png",
                 "grey_alpha_adam7.png", "grey1.png", "one_byte_too_many.png"]:
        with open(os.path.join(fixtures, name), "rb") as f:
            write("png_decode", name, f.read())
    # 8-bit RGB and RGBA rows with each filter type (none, sub, up, average, Paeth).
    rgb = b"".join(bytes([t]) + bytes((t * 40 + i * 7) & 255 for i in range(5 * 3)) for t in range(5))
    write("png_decode", "rgb8_filters.png", w.png(5, 5, 8, 2, zlib.compress(rgb)))
    rgba = b"".join(bytes([t]) + bytes((t * 50 + i * 11) & 255 for i in range(4 * 4)) for t in range(5))
    text = w.chunk(b"tEXt", b"Comment\x00seed") + w.chunk(b"zTXt", b"Note\x00\x00" + zlib.compress(b"seed"))
    write("png_decode", "rgba8_filters_text.png", w.png(4, 5, 8, 6, zlib.compress(rgba), text))
    # Grey 8-bit with a tRNS key, split over two IDAT chunks.
    data = zlib.compress(w.filtered([bytes([0, 50, 100, 150])] * 2))
    trns = w.chunk(b"tRNS", struct.pack(">H", 50))
    write("png_decode", "grey8_trns_two_idat.png",
          w.png(4, 2, 8, 0, data[:7], trns, after_idat=w.chunk(b"IDAT", data[7:])))


def jpeg_seeds():
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "in.ppm")
        pgm = os.path.join(tmp, "in.pgm")
        width, height = 19, 13
        pixels = bytes((x * 13 + y * 7 + c * 60) & 255 for y in range(height) for x in range(width) for c in range(3))
        with open(ppm, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (width, height) + pixels)
        with open(pgm, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (width, height) + pixels[::3])
        variants = {
            "baseline_420.jpg": (["cjpeg", "-quality", "75", "-sample", "2x2"], ppm),
            "baseline_444_restart.jpg": (["cjpeg", "-quality", "90", "-sample", "1x1", "-restart", "1"], ppm),
            "progressive.jpg": (["cjpeg", "-quality", "60", "-progressive"], ppm),
            "optimized_422.jpg": (["cjpeg", "-quality", "50", "-optimize", "-sample", "2x1"], ppm),
            "arithmetic.jpg": (["cjpeg", "-quality", "70", "-arithmetic"], ppm),
            "grey.jpg": (["cjpeg", "-quality", "80", "-grayscale"], pgm),
        }
        for name, (command, source) in variants.items():
            write("jpeg_decode", name, subprocess.run(command + [source], check=True, capture_output=True).stdout)
        baseline = os.path.join(tmp, "b.jpg")
        with open(baseline, "wb") as f:
            f.write(subprocess.run(["cjpeg", ppm], check=True, capture_output=True).stdout)
        write("jpeg_decode", "transposed_progressive.jpg",
              subprocess.run(["jpegtran", "-transpose", "-progressive", baseline], check=True,
                             capture_output=True).stdout)


def y4m_seeds():
    def clip(header, frames):
        return header.encode() + b"\n" + b"".join(b"FRAME\n" + f for f in frames)
    write("y4m_stream", "c420jpeg_2_frames.y4m",
          clip("YUV4MPEG2 W4 H2 F10:1 Ip A1:1 C420jpeg", [bytes(range(8)) + b"\x80\x90", bytes(8) + b"\x10\xf0"]))
    write("y4m_stream", "c420_odd.y4m", clip("YUV4MPEG2 W3 H3 F30000:1001 C420 XYSCSS=420", [bytes(range(9)) + bytes(8)]))
    write("y4m_stream", "c444_full.y4m",
          clip("YUV4MPEG2 W3 H2 F25:1 It C444 XCOLORRANGE=FULL", [bytes(range(0, 252, 14))]))
    write("y4m_stream", "mono_limited.y4m", clip("YUV4MPEG2 W5 H1 F1:1 Cmono XCOLORRANGE=LIMITED", [b"\x10\x40\x80\xc0\xeb"] * 3))
    write("y4m_stream", "frame_params.y4m",
          b"YUV4MPEG2 W2 H2 F30:1 C420mpeg2\nFRAME Ib Xkey=1\n" + bytes(6) + b"FRAME\n" + bytes(6))
    write("y4m_stream", "default_rate.y4m", clip("YUV4MPEG2 W1 H1", [b"\x00\x80\x80"]))


if __name__ == "__main__":
    png_seeds()
    jpeg_seeds()
    y4m_seeds()
