"""Image.open and Image.save of WPG files through Pillow."""

import io
import random

import pytest
from PIL import Image, UnidentifiedImageError

import pillow_wpg
import wpg_files


def saved(image, **options):
    buffer = io.BytesIO()
    image.save(buffer, format="WPG", **options)
    return buffer.getvalue()


def reopened(image, **options):
    return Image.open(io.BytesIO(saved(image, **options)))


def random_image(mode, size, values, seed):
    """Pixels of `values`, in runs and noise, so that rows code as both."""
    rng = random.Random(seed)
    data = bytearray()
    while len(data) < size[0] * size[1]:
        value = rng.choice(values)
        data += bytes([value]) * rng.choice([1, 1, 2, 5, 130])
    image = Image.new(mode, size)
    image.frombytes(bytes(data[: size[0] * size[1]]))
    return image


def test_registers_the_format_with_pillow():
    assert "WPG" in Image.OPEN and "WPG" in Image.SAVE
    assert Image.registered_extensions()[".wpg"] == "WPG"
    assert Image.MIME["WPG"] == "application/x-wpg"


PALETTE_16 = [(i * 16, 255 - i * 16, (i * 77) % 256) for i in range(16)]
PALETTE_256 = [((i * 7) % 256, (i * 13) % 256, 255 - i) for i in range(256)]

ROUND_TRIPS = [
    # mode, bits asked for, size, the pixel values to draw from
    ("1", None, (1, 1), [0, 255]),
    ("1", None, (33, 17), [0, 255]),
    ("1", 1, (300, 4), [0, 255]),
    ("L", None, (1, 3), list(range(256))),
    ("L", 8, (257, 9), list(range(256))),
    ("L", 4, (31, 5), [17 * i for i in range(16)]),
    ("L", 4, (1, 1), [255]),
    ("P", None, (29, 11), list(range(256))),
    ("P", 4, (31, 32), list(range(16))),
    ("P", 4, (2, 2), [0, 15]),
    ("P", 8, (200, 3), [0, 1, 255]),
]


@pytest.mark.parametrize("mode, bits, size, values", ROUND_TRIPS)
def test_round_trip_keeps_mode_size_pixels_and_colours(mode, bits, size, values):
    original = random_image(mode, size, values, seed=size[0] * 31 + size[1])
    if mode == "P":
        colors = PALETTE_16 if bits == 4 else PALETTE_256
        original.putpalette(b"".join(bytes(c) for c in colors))
    options = {} if bits is None else {"bits": bits}
    with reopened(original, dpi=(300, 150), **options) as loaded:
        assert loaded.format == "WPG"
        assert loaded.mode == mode
        assert loaded.size == size
        assert loaded.info["dpi"] == (300, 150)
        assert loaded.tobytes() == original.tobytes()
        assert loaded.convert("RGB").tobytes() == original.convert("RGB").tobytes()


def test_depth_of_the_file_follows_the_mode_and_bits():
    header = pillow_wpg.pictures
    assert header(saved(Image.new("1", (8, 8))))[0].bits_per_pixel == 1
    assert header(saved(Image.new("L", (8, 8))))[0].bits_per_pixel == 8
    assert header(saved(Image.new("P", (8, 8)), bits=4))[0].bits_per_pixel == 4


def test_a_palette_of_sixteen_colours_or_fewer_is_written_at_four_bits():
    small = Image.new("P", (5, 3), 9)
    small.putpalette(b"".join(bytes(c) for c in PALETTE_16))
    assert pillow_wpg.pictures(saved(small))[0].bits_per_pixel == 4
    small.putpixel((0, 0), 200)  # a value past the palette: the file keeps it
    assert pillow_wpg.pictures(saved(small))[0].bits_per_pixel == 8
    with reopened(small) as loaded:
        assert loaded.getpixel((0, 0)) == 200


def test_a_four_bit_file_saves_back_at_four_bits(samples):
    with Image.open(samples / "graphicsmagick/input1_4.wpg") as image:
        data = saved(image)
        assert pillow_wpg.pictures(data)[0].bits_per_pixel == 4
        with Image.open(io.BytesIO(data)) as again:
            assert again.convert("RGB").tobytes() == image.convert("RGB").tobytes()


def test_grey_levels_at_four_bits_round_to_the_nearest_of_sixteen():
    original = Image.new("L", (4, 1))
    original.putdata([0, 8, 9, 250])
    with pytest.warns(UserWarning, match="greys are reduced"):
        data = saved(original, bits=4)
    with Image.open(io.BytesIO(data)) as loaded:
        assert list(loaded.tobytes()) == [0, 0, 17, 255]


def test_dpi_is_kept_from_the_image_when_not_given():
    source = Image.new("L", (5, 5))
    with reopened(source, dpi=(72.4, 600)) as first:
        assert first.info["dpi"] == (72, 600)
        with reopened(first) as second:
            assert second.info["dpi"] == (72, 600)


@pytest.mark.parametrize("mode", ["RGB", "RGBA", "LA", "I", "F", "CMYK"])
def test_other_modes_are_refused_pointing_at_convert(mode):
    with pytest.raises(OSError, match=r'cannot write mode \w+ as WPG.*convert\("P"\)'):
        saved(Image.new(mode, (4, 4)))


@pytest.mark.parametrize(
    "image, options, message",
    [
        (Image.new("P", (4, 4), 20), {"bits": 4}, "pixel value 20 does not fit 4 bits"),
        (Image.new("L", (4, 4)), {"bits": 2}, "4 or 8 bits per pixel"),
        (Image.new("1", (4, 4)), {"bits": 8}, "1 bit per pixel"),
        (Image.new("L", (4, 4)), {"dpi": (-1, 5)}, "dpi must be 1 to 65535"),
        (Image.new("L", (4, 4)), {"dpi": (0, 5)}, "dpi must be 1 to 65535"),
        (Image.new("L", (4, 4)), {"dpi": (72, 65536)}, r"dpi must be 1 to 65535.*65536"),
        (Image.new("L", (4, 4)), {"bits": "8"}, "bits must be an int"),
        (Image.new("P", (4, 4)), {"bits": 4.0}, "bits must be an int"),
        (Image.new("1", (4, 4)), {"bits": True}, "bits must be an int"),
        (Image.new("L", (65536, 1)), {}, "at most 65535 x 65535"),
    ],
)
def test_bad_saves_raise_and_write_nothing(image, options, message):
    buffer = io.BytesIO()
    with pytest.raises((ValueError, OSError), match=message):
        image.save(buffer, format="WPG", **options)
    assert buffer.getvalue() == b""


def test_saving_to_a_wpg_path_picks_the_format(tmp_path):
    path = tmp_path / "out.wpg"
    Image.new("L", (3, 2), 99).save(path)
    with Image.open(path) as loaded:
        assert loaded.format == "WPG" and list(loaded.tobytes()) == [99] * 6


def test_a_single_picture_is_one_frame():
    with reopened(Image.new("L", (3, 3))) as image:
        assert image.n_frames == 1 and image.is_animated is False and image.tell() == 0
        with pytest.raises(EOFError):
            image.seek(1)


def test_several_bitmaps_are_frames_each_with_its_own_size_depth_and_colours():
    grey = [(i, i, i) for i in range(256)]
    first = wpg_files.bitmap(3, 2, 8, wpg_files.literal_rows([b"\x00\x01\x02", b"\x03\x04\x05"]))
    second = wpg_files.bitmap(2, 1, 4, wpg_files.literal_rows([b"\x1f"]), dpi=(300, 300))
    data = (
        wpg_files.header()
        + wpg_files.start()
        + wpg_files.colormap(grey)
        + first
        + wpg_files.colormap([(10, 20, 30), (40, 50, 60)], first=15)
        + second
        + wpg_files.end()
    )
    with Image.open(io.BytesIO(data)) as image:
        assert image.n_frames == 2 and image.is_animated is True
        assert (image.mode, image.size, image.info["dpi"]) == ("L", (3, 2), (75, 75))
        assert list(image.tobytes()) == [0, 1, 2, 3, 4, 5]
        image.seek(1)
        assert image.tell() == 1
        assert (image.mode, image.size, image.info["dpi"]) == ("P", (2, 1), (300, 300))
        assert image.convert("RGB").getpixel((0, 0)) == (1, 1, 1)
        assert image.convert("RGB").getpixel((1, 0)) == (10, 20, 30)
        image.seek(0)
        assert list(image.tobytes()) == [0, 1, 2, 3, 4, 5]


@pytest.mark.parametrize("mode", ["L", "P"])
def test_rows_of_runs_and_noise_load_back_exactly(mode):
    original = random_image(mode, (37, 21), list(range(256)), seed=5)
    with Image.open(io.BytesIO(saved(original))) as loaded:
        assert loaded.tobytes() == original.tobytes()


@pytest.mark.parametrize("size", [(0, 3), (3, 0)])
def test_an_image_without_pixels_saves_and_is_listed_but_does_not_open(size):
    data = saved(Image.new("L", size))
    [picture] = pillow_wpg.pictures(data)
    assert (picture.width, picture.height) == size
    with pytest.raises(OSError, match="Pillow opens no image without pixels") as raised:
        Image.open(io.BytesIO(data))
    assert not isinstance(raised.value, UnidentifiedImageError)


def test_a_file_pillow_opened_is_closed_once_loaded(tmp_path):
    path = tmp_path / "two.wpg"
    path.write_bytes(saved(Image.new("L", (2, 2), 5)))
    image = Image.open(path)
    handle = image.fp
    image.load()
    assert handle.closed and image.fp is None
    assert image.getpixel((1, 1)) == 5


@pytest.mark.parametrize("mode", ["L", "P", "1"])
def test_a_loaded_picture_can_be_drawn_on_without_touching_the_file(mode):
    original = random_image(mode, (9, 7), [0, 255] if mode == "1" else list(range(256)), seed=3)
    data = saved(original)
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        image.putpixel((0, 0), 255 if mode == "1" else 7)
        image.paste(0 if mode == "1" else 9, (1, 1, 4, 3))
        assert image.getpixel((0, 0)) == (255 if mode == "1" else 7)
        assert image.getpixel((2, 2)) == (0 if mode == "1" else 9)
    with Image.open(io.BytesIO(data)) as again:
        assert again.tobytes() == original.tobytes()
