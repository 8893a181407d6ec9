"""The pictures of a WPG file or WordPerfect document, listed without decoding."""

import os
from typing import Iterable, List, NamedTuple, Optional, Tuple, Union

from PIL import UnidentifiedImageError

from . import _wpg

Source = Union[str, bytes, bytearray, memoryview, os.PathLike]


# What a picture holds: the kinds wpgtool lists.
BITMAP = "bitmap"
VECTOR = "vector"  # a document's stream of vector records only: nothing to decode
DAMAGED = "damaged"  # a document's stream that is broken, or that a cut file ends inside
DRAWING = "drawing"  # shapes on a page (a WPG file's or a stream's), rendered by drawings.render


class Picture(NamedTuple):
    """One picture of a file, as wpgtool info lists it: a bitmap as its
    records describe it, a drawing (kind "drawing": its page, before the
    bitmaps it places), or a document's stream without bitmaps (kind
    "vector", or "damaged" for a broken one). A drawing or a stream has every
    field of a bitmap 0 or empty."""

    index: int  # from 1, in file order
    stream: int  # a document's graphics stream, from 1; 0 in a WPG file
    record_type: int  # 0x0B, or 0x14 for the second form; 0x0E in a WPG2 file; 0 for no bitmap
    offset: int  # of the bitmap record, in the file or its stream
    width: int
    height: int
    bits_per_pixel: int  # as stored; 1, 4 and 8 load, and 24 of a WPG2 file
    dpi: Tuple[int, int]
    colors: List[Tuple[int, int, int]]  # the colormap in effect
    kind: str = BITMAP
    page: Tuple[int, int] = (0, 0)  # a drawing's page in WPG units (1200 an inch)


def read_source(source) -> bytes:
    """The bytes of a path, a bytes-like object or a binary file object."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return bytes(source)
    if hasattr(source, "read"):
        return source.read()
    with open(source, "rb") as file:
        return file.read()


def _name_of(source):
    return os.fspath(source) if isinstance(source, (str, os.PathLike)) else None


def open_bytes(data: bytes, name=None) -> "_wpg.File":
    """An open file of the memory API; bytes that are not WPG raise
    UnidentifiedImageError, a damaged or unsupported file OSError."""
    try:
        return _wpg.File(data)
    except _wpg.NotWpgError as error:
        where = f" {name!r}" if name is not None else ""
        raise UnidentifiedImageError(f"cannot identify image file{where}: {error}") from None


def _triples(colors: bytes) -> List[Tuple[int, int, int]]:
    return [tuple(colors[i : i + 3]) for i in range(0, len(colors), 3)]


def picture_of(file: "_wpg.File", index: int) -> Picture:
    fields = file.picture(index)
    fields["colors"] = _triples(fields["colors"])
    kind, width, height = file.kind(index)
    fields["kind"] = kind
    fields["page"] = (width, height)
    return Picture(**fields)


def bitmap_pictures(file: "_wpg.File") -> List[Picture]:
    """The pictures of an open file that have pixels to decode."""
    listed = (picture_of(file, i) for i in range(1, file.picture_count() + 1))
    return [picture for picture in listed if picture.kind == BITMAP]


def pictures(source: Source) -> List[Picture]:
    """Every picture of a WPG file or a WordPerfect 5.x document, as
    ``wpgtool info`` lists them: bitmaps, drawings and a document's vector
    streams."""
    file = open_bytes(read_source(source), _name_of(source))
    return [picture_of(file, i) for i in range(1, file.picture_count() + 1)]


def extract(source: Source, indices: Optional[Iterable[int]] = None) -> List[bytes]:
    """Each picture as a standalone WPG file, the bytes ``wpgtool extract``
    writes: for a document, each graphics stream behind a WPG header; for a
    WPG file of several bitmaps, the file without its other bitmaps, so that
    the colormaps in effect are kept; for a drawing, its whole file or
    stream. ``indices`` (from 1) picks pictures;
    a damaged one (kind DAMAGED) raises OSError with the reason, as the tool
    refuses it."""
    file = open_bytes(read_source(source), _name_of(source))
    if indices is None:
        indices = range(1, file.picture_count() + 1)
    return [file.extract(i) for i in indices]
