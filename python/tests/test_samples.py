"""The real sample files against the reference decodes beside them."""

import io

import pytest
from PIL import Image

import pillow_wpg
from miff import read_miff

REFERENCED = [
    ("graphicsmagick/input1_4.wpg", "graphicsmagick/reference/input1_4_wpg.miff"),
    ("graphicsmagick/input1_8_1.wpg", "graphicsmagick/reference/input1_8_1_wpg.miff"),
    # WPG version 2: the 8-bit photograph, and the 4-bit icon whose pixels
    # are those of input1_4.
    ("graphicsmagick/input2_8.wpg", "graphicsmagick/reference/input2_8_wpg.miff"),
    ("graphicsmagick/input2_4.wpg", "graphicsmagick/reference/input1_4_wpg.miff"),
]


@pytest.mark.parametrize("sample, reference", REFERENCED)
def test_every_picture_matches_the_reference_decode(samples, sample, reference):
    expected = read_miff((samples / reference).read_bytes())
    with Image.open(samples / sample) as image:
        assert image.n_frames == len(expected)
        for frame, want in enumerate(expected):
            image.seek(frame)
            assert image.size == want["size"], f"frame {frame}"
            assert image.convert("RGB").tobytes() == want["rgb"], f"frame {frame}"


def test_the_listed_pictures_of_the_two_bitmap_sample(samples):
    pictures = pillow_wpg.pictures(samples / "graphicsmagick/input1_8_1.wpg")
    shapes = [(p.index, p.record_type, p.width, p.height, p.bits_per_pixel, p.dpi) for p in pictures]
    assert shapes == [(1, 0x14, 32, 32, 1, (300, 300)), (2, 0x14, 31, 32, 8, (300, 300))]
    assert len(pictures[1].colors) == 256


def test_the_document_sample_opens_with_its_picture_as_a_frame(samples):
    with Image.open(samples / "wp2latex-deb/images5.wp") as image:
        assert image.n_frames == 1
        assert (image.mode, image.size) == ("P", (320, 240))
        assert len(image.getpalette()) // 3 == 16
        image.load()
    pictures = pillow_wpg.pictures((samples / "wp2latex-deb/images5.wp").read_bytes())
    assert [(p.kind, p.stream, p.width, p.height, p.bits_per_pixel) for p in pictures] == [
        ("bitmap", 1, 320, 240, 4),
        ("drawing", 2, 0, 0, 0),
        ("drawing", 3, 0, 0, 0),
    ]
    # 6.27 x 9.69 and 9.03 x 6.35 inches, as wpgtool info lists them.
    assert [round(n / 1200, 2) for p in pictures[1:] for n in p.page] == [6.27, 9.69, 9.03, 6.35]


def test_extract_gives_each_picture_as_a_wpg_file_of_the_same_pixels(samples):
    for sample in ["graphicsmagick/input1_8_1.wpg", "wp2latex-deb/images5.wp"]:
        listed = pillow_wpg.pictures(samples / sample)
        extracted = [
            data
            for picture, data in zip(listed, pillow_wpg.extract(samples / sample))
            if picture.kind == "bitmap"
        ]
        with Image.open(samples / sample) as whole:
            assert len(extracted) == whole.n_frames
            for frame, data in enumerate(extracted):
                whole.seek(frame)
                with Image.open(io.BytesIO(data)) as alone:
                    assert alone.n_frames == 1
                    assert alone.convert("RGB").tobytes() == whole.convert("RGB").tobytes()


def test_a_document_cut_in_its_second_stream_gives_its_first_picture(samples):
    data = (samples / "wp2latex-deb/images5.wp").read_bytes()[:12000]
    listed = pillow_wpg.pictures(data)
    # The second stream, which the cut ends inside, is refused with that
    # reason, not read as the drawing its first records begin.
    assert [p.kind for p in listed] == ["bitmap", "damaged"]
    with Image.open(io.BytesIO(data)) as image:
        assert image.n_frames == 1 and image.size == (320, 240)
        image.load()
        with Image.open(samples / "wp2latex-deb/images5.wp") as whole:
            assert image.convert("RGB").tobytes() == whole.convert("RGB").tobytes()
    assert pillow_wpg.extract(data, [1]) == pillow_wpg.extract(samples / "wp2latex-deb/images5.wp", [1])
    with pytest.raises(OSError, match="picture 2: damaged or truncated: the file ends inside"):
        pillow_wpg.extract(data, [2])


def test_the_wpg2_mask_and_true_colour_icon_open_as_two_frames(samples):
    """The one-bit mask against the reference; the 24-bit icon against the
    reference's second image two bytes on, since that decode took the two
    bytes 7D 01 before the rows for pixels."""
    miff = (samples / "graphicsmagick/reference/input2_TC1_wpg.miff").read_bytes()
    mask = read_miff(miff)[0]
    direct_at = miff.index(b":\x1a", miff.index(b"DirectClass")) + 2
    shifted = miff[direct_at : direct_at + 32 * 32 * 3]
    with Image.open(samples / "graphicsmagick/input2_TC1.wpg") as image:
        assert image.n_frames == 2
        assert (image.mode, image.size) == ("1", (32, 32))
        assert image.convert("RGB").tobytes() == mask["rgb"]
        image.seek(1)
        assert (image.mode, image.size) == ("RGB", (32, 32))
        icon = image.tobytes()
    assert shifted[:2] == b"\x7d\x01"
    assert icon[:-2] == shifted[2:]
    pictures = pillow_wpg.pictures(samples / "graphicsmagick/input2_TC1.wpg")
    assert [(p.width, p.height, p.bits_per_pixel, p.dpi) for p in pictures] == [
        (32, 32, 1, (114, 114)),
        (32, 32, 24, (114, 114)),
    ]


def test_a_drawing_alone_is_one_picture_that_extracts_as_the_file(samples):
    data = (samples / "exiftool/WPG.wpg").read_bytes()
    listed = pillow_wpg.pictures(data)
    assert [(p.kind, p.index, p.stream, p.record_type) for p in listed] == [("drawing", 1, 0, 0)]
    assert [round(n / 1200, 2) for n in listed[0].page] == [8.85, 3.85]
    assert pillow_wpg.extract(data) == [data]
