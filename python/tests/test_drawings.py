"""Drawings through Pillow: Image.open renders an RGB image at 150 dpi,
load(dpi=N) renders again, render() gives SVG, PDF and PNG bytes; bitmap
files still open as bitmaps. The drawings are laid out here from the format
note, record by record."""

import struct

import pytest
from PIL import Image

import pillow_wpg
from pillow_wpg import drawings

pytestmark = pytest.mark.skipif(drawings._wpg_render is None, reason="no render library")

HEADER = b"\xffWPC\x10\x00\x00\x00\x01\x16\x01\x00\x00\x00\x00\x00"


def record(kind, data):
    return bytes([kind, len(data)]) + data if len(data) < 255 else (
        bytes([kind, 0xFF]) + struct.pack("<H", len(data)) + data
    )


def drawing(width, height, *records):
    start = record(0x0F, b"\x01\x00" + struct.pack("<HH", width, height))
    return HEADER + start + b"".join(records) + b"\x10\x00"


def polygon(*points):
    return record(0x08, struct.pack("<H", len(points)) + b"".join(struct.pack("<HH", *p) for p in points))


# Two inches by one: a dark red square (PC colour 4) in the middle, no line.
SQUARE = drawing(
    2400, 1200,
    record(0x01, b"\x01\x04"), record(0x02, b"\x00\x00\x00\x00"),
    polygon((600, 300), (1800, 300), (1800, 900), (600, 900)),
)


def test_open_renders_rgb_at_150_dpi(tmp_path):
    path = tmp_path / "square.wpg"
    path.write_bytes(SQUARE)
    with Image.open(path) as image:
        assert image.format == "WPG"
        assert image.mode == "RGB"
        assert image.size == (300, 150)
        assert image.info["dpi"] == (150, 150)
        image.load()
        assert image.getpixel((150, 75)) == (0xAA, 0, 0)
        assert image.getpixel((5, 5)) == (255, 255, 255)


def test_load_with_a_dpi_renders_again(tmp_path):
    path = tmp_path / "square.wpg"
    path.write_bytes(SQUARE)
    with Image.open(path) as image:
        image.load(dpi=60)
        assert image.size == (120, 60)
        assert image.info["dpi"] == (60, 60)
        assert image.getpixel((60, 30)) == (0xAA, 0, 0)


@pytest.mark.parametrize("fmt,head", [("svg", b"<?xml"), ("pdf", b"%PDF-"), ("png", b"\x89PNG")])
def test_render_gives_the_formats_bytes(fmt, head):
    assert pillow_wpg.render(SQUARE, fmt)[:5].startswith(head)


def test_render_of_a_png_at_a_width_keeps_the_aspect():
    png = pillow_wpg.render(SQUARE, "png", width=100)
    assert struct.unpack(">II", png[16:24]) == (100, 50)


def test_a_bitmap_file_still_opens_as_its_bitmap(tmp_path):
    fields = struct.pack("<5H", 2, 1, 8, 96, 96)
    rows = bytes([0x02, 7, 9])  # a literal of two bytes
    bitmap = HEADER + record(0x0F, b"\x01\x00\x02\x00\x01\x00") + record(0x0B, fields + rows) + b"\x10\x00"
    path = tmp_path / "bitmap.wpg"
    path.write_bytes(bitmap)
    with Image.open(path) as image:
        assert image.mode in ("L", "P")
        assert image.size == (2, 1)


def test_a_damaged_drawing_and_a_bad_format_say_why():
    damaged = drawing(1200, 1200, record(0x09, bytes(10)))
    with pytest.raises(pillow_wpg.WpgError, match="ellipse record .type 0x09. at offset 24"):
        pillow_wpg.render(damaged, "svg")
    with pytest.raises(ValueError, match="format must be one of png, svg, pdf"):
        pillow_wpg.render(SQUARE, "gif")


def test_the_sample_documents_drawings_render_by_stream(samples):
    data = (samples / "wp2latex-deb" / "images5.wp").read_bytes()
    svg = pillow_wpg.render(data, "svg", stream=2)
    assert b'width="6.268333in"' in svg[:400] or b'width="6.26' in svg[:400]
    png = pillow_wpg.render(data, "png", stream=3)
    assert struct.unpack(">II", png[16:24]) == (1355, 953)


def test_the_ship_opens_as_a_drawing(samples):
    with Image.open(samples / "exiftool" / "WPG.wpg") as image:
        assert image.size == (1327, 577)
        image.load()
        # The hull, well inside, is black; above the funnels the page.
        assert image.getpixel((600, 450)) == (0, 0, 0)
        assert image.getpixel((600, 10)) == (255, 255, 255)
