"""pictures() and extract() against wpgtool info and extract on the same
files: the same pictures, the same bytes."""

import json
import os
import pathlib
import subprocess

import pytest

import pillow_wpg

SAMPLES = [
    "graphicsmagick/input1_4.wpg",
    "graphicsmagick/input1_8_1.wpg",
    "wp2latex-deb/images5.wp",  # a bitmap, then two drawings
    "exiftool/WPG.wpg",  # a drawing alone
]


@pytest.fixture(scope="session")
def wpgtool():
    tool = os.environ.get("WPGTOOL", "")
    if not tool or not pathlib.Path(tool).is_file():
        pytest.skip("the built wpgtool is not named (WPGTOOL)")
    return tool


def tool_pictures(wpgtool, path):
    out = subprocess.run([wpgtool, "info", "--json", str(path)], check=True, capture_output=True)
    return json.loads(out.stdout)["pictures"]


@pytest.mark.parametrize("sample", SAMPLES)
def test_pictures_lists_what_the_tool_lists(samples, wpgtool, sample):
    listed = pillow_wpg.pictures(samples / sample)
    expected = tool_pictures(wpgtool, samples / sample)
    assert [p.index for p in listed] == [entry["picture"] for entry in expected]
    for picture, entry in zip(listed, expected):
        assert picture.stream == entry.get("stream", 0)
        if entry.get("drawing"):
            assert picture.kind == "drawing"
            assert picture.page == (entry["pageWidth"], entry["pageHeight"])
            continue
        if entry.get("vectorOnly"):
            assert picture.kind == "vector"
            continue
        assert picture.kind == "bitmap"
        fields = (picture.width, picture.height, picture.bits_per_pixel, picture.dpi)
        assert fields == (
            entry["width"],
            entry["height"],
            entry["bitsPerPixel"],
            (entry["xResolution"], entry["yResolution"]),
        )


@pytest.mark.parametrize("sample", SAMPLES)
def test_extract_gives_the_bytes_of_the_tool_file_for_file(samples, wpgtool, sample, tmp_path):
    subprocess.run(
        [wpgtool, "extract", "-q", str(samples / sample), "-d", str(tmp_path)],
        check=True,
        capture_output=True,
    )
    stem = pathlib.Path(sample).stem
    written = sorted(tmp_path.glob(f"{stem}-*.wpg"), key=lambda p: int(p.stem.rsplit("-", 1)[1]))
    extracted = pillow_wpg.extract(samples / sample)
    assert len(extracted) == len(written)
    for data, path in zip(extracted, written):
        assert data == path.read_bytes(), path.name
