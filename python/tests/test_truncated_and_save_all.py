"""Damaged rows under ImageFile.LOAD_TRUNCATED_IMAGES, several frames in one
file with save_all, and the warnings of what a WPG file cannot keep."""

import io
import warnings

import pytest
from PIL import Image, ImageFile

import pillow_wpg
import wpg_files

ROWS = [bytes([10 + y] * 5) for y in range(6)]


def cut_after_rows(kept):
    """A 5 x 6 8-bit picture whose coded rows stop after `kept` rows, with
    a record length that still claims all six."""
    coded = wpg_files.literal_rows(ROWS)
    per_row = len(coded) // len(ROWS)
    record = wpg_files.bitmap(5, 6, 8, coded)
    return wpg_files.header() + record[: len(record) - len(coded) + kept * per_row]


@pytest.fixture
def truncated_allowed(monkeypatch):
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)


@pytest.mark.parametrize("kept", [1, 3, 5])
def test_a_cut_picture_raises_by_default(kept):
    with Image.open(io.BytesIO(cut_after_rows(kept))) as image:
        with pytest.raises(OSError, match="damaged or truncated"):
            image.load()


@pytest.mark.parametrize("kept", [1, 3, 5])
def test_load_truncated_images_gives_the_rows_decoded_and_colour_0_below(truncated_allowed, kept):
    with Image.open(io.BytesIO(cut_after_rows(kept))) as image:
        image.load()
        assert image.size == (5, 6)
        assert image.tobytes() == b"".join(ROWS[:kept]) + bytes(5 * (6 - kept))


def test_load_truncated_images_still_raises_when_no_row_decodes(truncated_allowed):
    with Image.open(io.BytesIO(cut_after_rows(0))) as image:
        with pytest.raises(OSError, match="damaged or truncated"):
            image.load()


def frame(mode, size, value, colors=None):
    image = Image.new(mode, size, value)
    if colors:
        image.putpalette(b"".join(bytes(c) for c in colors))
    return image


FRAMES = [
    frame("1", (9, 4), 255),
    frame("L", (3, 2), 99),
    frame("P", (4, 4), 2, [(200, 10, 10), (10, 200, 10), (10, 10, 200)]),
    frame("P", (2, 5), 1, [(1, 2, 3), (250, 240, 230)] + [(0, 0, 0)] * 254),
]


def test_save_all_writes_every_frame_into_one_file_each_with_its_colours():
    buffer = io.BytesIO()
    FRAMES[0].save(buffer, format="WPG", save_all=True, append_images=FRAMES[1:], dpi=(150, 150))
    data = buffer.getvalue()
    assert data[:4] == b"\xffWPC"
    listed = pillow_wpg.pictures(data)
    assert [(p.width, p.height) for p in listed] == [f.size for f in FRAMES]
    with Image.open(io.BytesIO(data)) as image:
        assert image.n_frames == len(FRAMES)
        for index, original in enumerate(FRAMES):
            image.seek(index)
            assert image.mode == original.mode
            assert image.info["dpi"] == (150, 150)
            assert image.convert("RGB").tobytes() == original.convert("RGB").tobytes()


def test_save_all_of_a_multi_frame_image_keeps_its_frames():
    first = io.BytesIO()
    FRAMES[1].save(first, format="WPG", save_all=True, append_images=FRAMES[2:])
    with Image.open(io.BytesIO(first.getvalue())) as opened:
        again = io.BytesIO()
        opened.save(again, format="WPG", save_all=True)
    assert len(pillow_wpg.pictures(again.getvalue())) == 3


def test_save_all_refuses_a_frame_it_cannot_write_and_writes_nothing():
    buffer = io.BytesIO()
    with pytest.raises(OSError, match="cannot write mode RGB"):
        FRAMES[0].save(buffer, format="WPG", save_all=True, append_images=[Image.new("RGB", (2, 2))])
    assert buffer.getvalue() == b""


def test_greys_saved_at_four_bits_warn_that_they_are_reduced():
    image = Image.new("L", (3, 1))
    image.putdata([0, 100, 255])
    with pytest.warns(UserWarning, match="greys are reduced"):
        image.save(io.BytesIO(), format="WPG", bits=4)


def test_greys_that_four_bits_hold_save_without_a_warning():
    image = Image.new("L", (3, 1))
    image.putdata([0, 17, 255])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        image.save(io.BytesIO(), format="WPG", bits=4)


def test_a_palette_with_transparency_warns_it_is_not_kept():
    image = frame("P", (2, 2), 1, [(0, 0, 0), (255, 255, 255)])
    image.info["transparency"] = 0
    with pytest.warns(UserWarning, match="transparency is not kept"):
        image.save(io.BytesIO(), format="WPG")
