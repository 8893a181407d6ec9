"""What does not load raises what Pillow's plugins raise, never a half image."""

import io

import pytest
from PIL import Image, UnidentifiedImageError

import pillow_wpg
import wpg_files


def load(data):
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        return image.copy()


@pytest.mark.parametrize("data", [b"", b"GIF89a" + b"\x00" * 20, b"\x00" * 64])
def test_what_is_not_wpg_is_unidentified(data):
    with pytest.raises(UnidentifiedImageError):
        load(data)
    with pytest.raises(UnidentifiedImageError):
        pillow_wpg.pictures(data)


def test_the_picture_list_of_a_file_that_is_not_wpg_names_it(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_bytes(b"plain text, not a picture")
    with pytest.raises(UnidentifiedImageError, match=r"notes\.txt.*not a WPG file"):
        pillow_wpg.pictures(path)


@pytest.mark.parametrize(
    "sample, reason",
    [
        # The WPG2 samples and the exiftool drawing open (test_samples.py,
        # test_drawings.py); a version no reader knows is refused.
        ("graphicsmagick/input2_4.wpg", "WPG version 3 file: not supported"),
    ],
)
def test_unsupported_samples_raise_oserror_with_the_reason(samples, sample, reason):
    data = bytearray((samples / sample).read_bytes())
    data[10] = 3  # the major version
    with pytest.raises(OSError, match=reason) as raised:
        load(data)
    assert not isinstance(raised.value, UnidentifiedImageError)


BUILT = [
    (
        "another WordPerfect file",
        b"\xffWPC" + bytes([16, 0, 0, 0, 1, 0x0B, 0, 0, 0, 0, 0, 0]) + wpg_files.end(),
        r"WordPerfect file of type 0x0B \(not a graphic or a document\)",
    ),
    ("vector graphics only", wpg_files.vector_only(), "vector graphics only"),
    (
        "depth 24",
        wpg_files.header() + wpg_files.bitmap(1, 1, 24, b"\x03\x00\x00\x00") + wpg_files.end(),
        "bitmap of 24 bits per pixel: only 1, 4 and 8 are supported",
    ),
    (
        "rows cut short",
        wpg_files.header() + wpg_files.bitmap(4, 3, 8, wpg_files.literal_rows([b"abcd"])),
        "damaged or truncated",
    ),
    (
        "record past the end",
        wpg_files.header() + bytes([0x0E, 0xFF, 0x00, 0x10]) + b"\x00" * 8,
        "damaged or truncated",
    ),
]


@pytest.mark.parametrize("name, data, reason", BUILT, ids=[case[0] for case in BUILT])
def test_damaged_and_unsupported_files_raise_oserror_with_the_reason(name, data, reason):
    with pytest.raises(OSError, match=reason) as raised:
        load(data)
    assert not isinstance(raised.value, UnidentifiedImageError)


def test_every_truncation_of_a_sample_raises_or_loads_whole(samples):
    data = (samples / "graphicsmagick/input1_4.wpg").read_bytes()
    whole = load(data).tobytes()
    for cut in range(len(data)):
        try:
            image = load(data[:cut])
        except OSError:
            continue
        assert image.tobytes() == whole, f"cut at {cut} gave a different image"


@pytest.mark.parametrize("sample", ["graphicsmagick/input1_8_1.wpg", "wp2latex-deb/images5.wp"])
def test_damaged_copies_of_the_samples_raise_oserror_or_load_every_frame(samples, sample):
    """Bytes changed at random places: each copy either raises what Pillow's
    plugins raise or gives every frame whole; none crashes."""
    import random

    original = (samples / sample).read_bytes()
    rng = random.Random(sample)
    for _ in range(150):
        data = bytearray(original)
        for _ in range(rng.choice([1, 2, 8])):
            data[rng.randrange(len(data))] = rng.randrange(256)
        try:
            with Image.open(io.BytesIO(bytes(data))) as image:
                listed = [p for p in pillow_wpg.pictures(bytes(data)) if p.kind == "bitmap"]
                assert image.n_frames == len(listed)
                for frame in range(image.n_frames):
                    image.seek(frame)
                    image.load()
                    assert image.size == (listed[frame].width, listed[frame].height)
        except OSError:
            pass


def test_a_later_frame_that_asks_for_too_many_pixels_meets_pillows_bomb_check():
    small = wpg_files.bitmap(1, 1, 8, wpg_files.literal_rows([b"\x00"]))
    # 65535 x 65535 pixels from four coded bytes: one row, repeated.
    huge = wpg_files.bitmap(65535, 65535, 1, bytes([0x80, 0xFF, 0x00, 0xFF]))
    data = wpg_files.header() + small + huge + wpg_files.end()
    with Image.open(io.BytesIO(data)) as image:
        assert image.n_frames == 2
        with pytest.raises(Image.DecompressionBombError):
            image.seek(1)
        assert image.tell() == 0 and image.size == (1, 1)
