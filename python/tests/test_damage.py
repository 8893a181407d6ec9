"""What could not be read is never dropped silently: a document's stream
that cannot be read, or records that break off, give a warning with the
reason (an error under -W error), and the pictures that were listed load."""

import io
import warnings

import pytest
from PIL import Image

import pillow_wpg
from wpg_files import bitmap, document, end, header, literal_rows, start

WHOLE = start() + bitmap(2, 1, 8, literal_rows([b"\x01\x02"])) + end()
# A start record whose length runs past the end of its stream.
BROKEN = bytes([0x0F, 0x06, 0x01, 0x00])
STREAM_REASON = "stream 1: damaged or truncated: the record at offset 16 runs past the end of the file"


def test_a_broken_stream_of_a_document_is_a_warning_and_the_other_loads():
    data = document([BROKEN, WHOLE])
    with pytest.warns(RuntimeWarning, match=STREAM_REASON):
        file = pillow_wpg._wpg.File(data)
    assert file.damage() == STREAM_REASON
    # The broken stream is listed, as wpgtool lists it; the frames are the
    # bitmaps, the whole stream's one.
    assert file.picture_count() == 2
    with pytest.warns(RuntimeWarning, match=STREAM_REASON):
        with Image.open(io.BytesIO(data)) as image:
            assert image.tobytes() == b"\x01\x02"


def test_records_that_break_off_after_a_picture_are_a_warning():
    data = header() + start() + bitmap(2, 1, 8, literal_rows([b"\x01\x02"])) + bytes([0x0F, 0x09, 0x01])
    with pytest.warns(RuntimeWarning, match="after picture 1: damaged or truncated: the record at offset"):
        file = pillow_wpg._wpg.File(data)
    assert file.picture_count() == 1


def test_under_w_error_the_warning_is_an_error():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match=STREAM_REASON):
            pillow_wpg._wpg.File(document([BROKEN, WHOLE]))


def test_a_whole_file_gives_no_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        file = pillow_wpg._wpg.File(document([WHOLE, WHOLE]))
    assert file.damage() == ""
    assert file.picture_count() == 2
