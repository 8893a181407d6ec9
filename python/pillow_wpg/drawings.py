"""Drawings: the vector pictures of WPG files, rendered by the project's
render library (cairo).

``Image.open`` of a WPG file whose records hold shapes gives an RGB image of
its page rendered at 150 dots per inch; ``image.load(dpi=N)`` renders it
again at N, as Pillow's own vector plugins (WMF, EPS) do. ``render()`` gives
a drawing as SVG, PDF or PNG bytes, for a WPG file or a stream of a
WordPerfect document. Where the render library is not built, drawings open
as before (refused) and ``render()`` says so.
"""

from PIL import Image, ImageFile

from .plugin import _set_mode

try:
    from . import _wpg_render
except ImportError:  # a build without cairo
    _wpg_render = None

DEFAULT_DPI = 150
UNITS_PER_INCH = 1200
MAGIC = b"\xffWPC"
_FORMATS = {"png": 1, "svg": 2, "pdf": 3}


def _library():
    if _wpg_render is None:
        raise OSError("this build of pillow_wpg renders no drawings (no cairo)")
    return _wpg_render


def render(data, format="svg", *, dpi=DEFAULT_DPI, width=0, height=0, transparent=False, stream=0):
    """The drawing in `data` (a WPG file's bytes; with `stream`, graphics
    stream N from 1 of a WordPerfect document) as "svg", "pdf" or "png"
    bytes. A PNG is `dpi` dots per inch, or `width` / `height` pixels with
    the aspect kept."""
    if format not in _FORMATS:
        raise ValueError(f"format must be one of {', '.join(_FORMATS)}, not {format!r}")
    rendered, _, _ = _library().render(
        bytes(data), stream, _FORMATS[format], float(dpi), width, height, transparent
    )
    return rendered


def _pixels(units, dpi):
    return max(1, int(units * dpi / UNITS_PER_INCH + 0.5))


class WpgDrawingImageFile(ImageFile.ImageFile):
    format = "WPG"
    format_description = "WordPerfect Graphics drawing"

    def _open(self):
        data = self.fp.read()
        if _wpg_render is None or data[:4] != MAGIC:
            raise SyntaxError("not a WPG drawing")
        try:
            page_width, page_height, shapes, skipped = _wpg_render.describe(data, 0)
        except OSError:
            # Not a drawing (bitmaps, a document, damage): the bitmap plugin
            # takes it from here, with its own reasons.
            raise SyntaxError("not a WPG drawing") from None
        self._data = data
        self._page = (page_width, page_height)
        self.info["shapes"] = shapes
        self.info["skipped_records"] = skipped
        _set_mode(self, "RGB")
        self._set_dpi(DEFAULT_DPI)
        self.tile = []

    def _set_dpi(self, dpi):
        self.info["dpi"] = (dpi, dpi)
        self._size = (_pixels(self._page[0], dpi), _pixels(self._page[1], dpi))
        Image._decompression_bomb_check(self._size)

    def load(self, dpi=None):
        if dpi is not None and (dpi, dpi) != self.info["dpi"]:
            self._set_dpi(dpi)
            self.im = None
        if not _has_core(self) or self.im.size != self.size:
            rows, width, height = _wpg_render.render(
                self._data, 0, 0, float(self.info["dpi"][0]), self.size[0], self.size[1], False
            )
            self.im = Image.frombytes("RGB", (width, height), rows, "raw", "RGBX").im
            self.readonly = 0
            if self._exclusive_fp and self.fp:
                self.fp.close()
                self.fp = None
        return Image.Image.load(self)


# Pillow 10.1 made an image's core a property over _im, which asserts when
# there is none; before it, im was a plain attribute.
_IM_IS_PROPERTY = isinstance(Image.Image.__dict__.get("im"), property)


def _has_core(image):
    return (image._im if _IM_IS_PROPERTY else image.im) is not None


def _accept(prefix):
    return prefix[:4] == MAGIC


def register():
    """Registers the drawing reader just before the bitmap plugin's, so that
    a drawing is offered to it first; anything else goes on to the bitmaps."""
    Image.register_open("WPG-DRAWING", WpgDrawingImageFile, _accept)
    if "WPG" in Image.ID:
        Image.ID.remove("WPG-DRAWING")
        Image.ID.insert(Image.ID.index("WPG"), "WPG-DRAWING")
