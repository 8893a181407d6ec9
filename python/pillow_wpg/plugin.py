"""The WPG plugin: Image.open and Image.save of WPG version 1 raster files.

Kept to the plugin API of Pillow 9.4 through 12: a frame's mode and size are
set through ``_mode`` and ``_size`` (read-only properties since Pillow 10.1),
pixels enter through Pillow's public raw decoder, and nothing else of
Pillow's internals is touched but ``_seek_check`` and the decompression bomb
check, which Pillow's own multi-frame readers use and which have no public
form.
"""

import warnings

from PIL import Image, ImageFile, ImagePalette, ImageSequence

from . import _wpg
from .pictures import bitmap_pictures

FORMAT = "WPG"
MIME_TYPE = "application/x-wpg"  # the freedesktop.org shared MIME type
# A WPG file and a WordPerfect document share the same first four bytes; the
# memory API tells them apart and rejects the other kinds of WordPerfect file.
MAGIC = b"\xffWPC"

GREY_RAMPS = {
    4: [(17 * i,) * 3 for i in range(16)],
    8: [(i,) * 3 for i in range(256)],
}

# Pillow 10.1 made an image's mode a read-only property over _mode; before
# it, mode was a plain attribute and _mode meant nothing.
_MODE_IS_PROPERTY = isinstance(getattr(Image.Image, "mode", None), property)


def _set_mode(image, mode):
    if _MODE_IS_PROPERTY:
        image._mode = mode
    else:
        image.mode = mode


def _accept(prefix):
    return prefix[:4] == MAGIC


def _frame_mode(picture):
    """The mode a bitmap opens in: "1" at depth 1 (the loader's black and
    white), "L" for grey levels (no colormap, or one that is the full grey
    ramp of the depth), "P" with its palette otherwise; "RGB" at depth 24 (a
    WPG2 file's)."""
    depth = picture.bits_per_pixel
    if depth == 1:
        return "1"
    if depth == 24:
        return "RGB"
    if not picture.colors or picture.colors == GREY_RAMPS[depth]:
        return "L"
    return "P"


def _bitmap_rawmode(mode, depth, palette):
    """How Pillow's raw decoder reads the rows the memory API gives, and
    whether they are asked for one byte per pixel: bits for "1" (white first
    inverts them), 4-bit grey levels scaled to 0-255, red, green and blue
    bytes as the rows hold them (a WPG2 file's 24 bits), bytes otherwise."""
    if mode == "RGB":
        return "RGB", False
    if mode == "1":
        return ("1;I" if palette[:3] == b"\xff\xff\xff" else "1"), False
    if mode == "L" and depth == 4:
        return "L;4", False
    return mode, True


class WpgImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "WordPerfect Graphics"

    def _open(self):
        try:
            self._wpg = _wpg.File(self.fp.read())
        except _wpg.NotWpgError as error:
            # Pillow goes on to its other plugins, and says the file is
            # unidentified when none takes it.
            raise SyntaxError(str(error)) from None
        # The frames are the pictures this plugin gives pixels for: bitmaps
        # (pictures() lists the vector streams of a document too).
        self._frames = bitmap_pictures(self._wpg)
        if not self._frames:
            raise OSError("no bitmap in this file (vector graphics only)")
        self.n_frames = len(self._frames)
        self.is_animated = self.n_frames > 1
        self._loaded_frame = None
        self._setup(0)

    def _setup(self, frame):
        picture = self._frames[frame]
        if picture.bits_per_pixel not in (1, 4, 8, 24):
            # The loader refuses it at once, with the reason wpgtool gives.
            self._wpg.load(picture.index, False)
            raise OSError(f"bitmap of {picture.bits_per_pixel} bits per pixel: not supported")
        if picture.width == 0 or picture.height == 0:
            # Pillow holds no image without pixels, and would call the file
            # unidentified: say what it is instead.
            raise OSError(
                f"picture {picture.index} is {picture.width} x {picture.height} pixels: "
                "Pillow opens no image without pixels"
            )
        if frame > 0:
            # Image.open checks the first frame's size; a later one of a few
            # bytes can ask for 65535 x 65535 pixels too, and gets the same
            # check, as Pillow's GIF reader gives its frames.
            Image._decompression_bomb_check((picture.width, picture.height))
        self._frame = frame
        self._picture = picture
        self._size = (picture.width, picture.height)
        _set_mode(self, _frame_mode(picture))
        self.info["dpi"] = picture.dpi
        self.palette = None
        if self.mode == "P":
            self.palette = self._palette(picture.colors, picture.bits_per_pixel)
        self.tile = []

    @staticmethod
    def _palette(colors, depth):
        # Values past the colormap are black, as the host API's are.
        colors = (list(colors) + [(0, 0, 0)] * (1 << depth))[: 1 << depth]
        return ImagePalette.raw("RGB", b"".join(bytes(c) for c in colors))

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._setup(frame)

    def tell(self):
        return self._frame

    def load(self):
        if self._loaded_frame != self._frame:
            self._load_bitmap()
            self._loaded_frame = self._frame
            # The file's bytes were all read at open: a file Pillow opened
            # itself is closed now, as its own plugins do after loading.
            if self._exclusive_fp and self.fp:
                self.fp.close()
                self.fp = None
        return Image.Image.load(self)

    def _load_bitmap(self):
        index, depth = self._picture.index, self._picture.bits_per_pixel
        unpacked = _bitmap_rawmode(self.mode, depth, b"")[1]
        pixels, loaded, rows, reason = self._wpg.load_partial(index, unpacked)
        if reason is not None and not ImageFile.LOAD_TRUNCATED_IMAGES:
            # As Pillow's own readers: a damaged image raises unless the
            # caller asked for what could be decoded.
            raise _wpg.WpgError(reason)
        if (loaded["width"], loaded["height"]) != self.size:
            # Rows of another size than listed would leave part of the image
            # unwritten: no half image goes out.
            raise OSError(
                f"picture {index} loaded as {loaded['width']} x {loaded['height']} pixels, "
                f"not the {self.size[0]} x {self.size[1]} its record lists"
            )
        # The rows past a fault are zero in the block: colour 0. Rows of a
        # byte per pixel become the image's own memory (Pillow's frombuffer
        # maps them, and copies them only when the image is written to);
        # packed rows are unpacked by Pillow's raw decoder into an image
        # made without a fill, as every pixel is written.
        rawmode = _bitmap_rawmode(self.mode, depth, loaded["palette"])[0]
        if rawmode == self.mode:
            image = Image.frombuffer(self.mode, self.size, pixels, "raw", rawmode, 0, 1)
        else:
            image = Image.new(self.mode, self.size, None)
            image.frombytes(pixels, "raw", rawmode, 0, 1)
        self.im = image.im
        if self.mode == "P":
            colors = loaded["palette"]
            self.palette = self._palette(
                [tuple(colors[i : i + 3]) for i in range(0, len(colors), 3)], depth
            )
            self.palette.dirty = 1
        self.readonly = image.readonly


# ---- Saving ----

DPI_RANGE = (1, 65535)  # a WPG bitmap record keeps each resolution in 16 bits


def _dpi(image, options):
    dpi = options.get("dpi", image.info.get("dpi", (96, 96)))
    try:
        x, y = (int(round(value)) for value in dpi)
    except (TypeError, ValueError):
        raise ValueError(f"dpi must be two numbers, not {dpi!r}") from None
    low, high = DPI_RANGE
    if not (low <= x <= high and low <= y <= high):
        raise ValueError(f"dpi must be {low} to {high} in each direction, not {dpi!r}")
    return x, y


def _bits(options):
    bits = options.get("bits")
    if bits is not None and (isinstance(bits, bool) or not isinstance(bits, int)):
        raise ValueError(f"bits must be an int (1, 4 or 8), not {bits!r}")
    return bits


def _encoded(image, options):
    """The arguments of the memory API's save for one image, given the
    options of the save: its size, depth, rows, palette and resolution;
    warnings for what the file cannot keep."""
    mode, bits = image.mode, _bits(options)
    dpi = _dpi(image, options)
    width, height = image.size
    if mode == "1":
        if bits not in (None, 1):
            raise ValueError(f"a mode 1 image is saved at 1 bit per pixel, not {bits}")
        pixels = image.tobytes("raw", "1") if width and height else b""
        return (width, height, 1, False, pixels, (width + 7) // 8, b"\x00\x00\x00\xff\xff\xff", *dpi)
    if mode not in ("L", "P"):
        raise OSError(
            f"cannot write mode {mode} as {FORMAT} "
            '(WPG holds modes 1, L and P: convert it first, e.g. image.convert("P"))'
        )
    if bits is None:
        # As Pillow's PNG writer does: a palette of 16 colours or fewer
        # (a 4-bit file's, say) is written at 4 bits, when the pixels fit.
        colors = len(image.getpalette("RGB") or []) // 3 if mode == "P" else 256
        small = colors <= 16 and width and height and image.getextrema()[1] < 16
        bits = 4 if small else 8
    if bits not in (4, 8):
        raise ValueError(f"a mode {mode} image is saved at 4 or 8 bits per pixel, not {bits}")
    source, palette = image, b""
    if mode == "L" and bits == 4:
        if width and height and any(value % 17 for value in _values(image)):
            warnings.warn(
                "a grey image saved at 4 bits keeps 16 grey levels: its greys are reduced "
                "to the nearest of them"
            )
        # 16 grey levels: each value to the nearest of 0, 17, ..., 255.
        source = image.point(lambda value: (value + 8) // 17)
    if mode == "P":
        palette = bytes((image.getpalette("RGB") or [])[: 3 * (1 << bits)])
        if "transparency" in image.info:
            warnings.warn("WPG keeps no transparency: the palette's transparency is not kept")
    pixels = source.tobytes() if width and height else b""
    return (width, height, bits, True, pixels, width, palette, *dpi)


def _values(image):
    """The pixel values an image uses, from its histogram."""
    return [value for value, count in enumerate(image.histogram()) if count]


def _save(image, fp, filename):
    fp.write(_wpg.save(*_encoded(image, image.encoderinfo)))


def _save_all(image, fp, filename):
    """Every frame of the image and of ``append_images``, in order, as the
    bitmaps of one WPG file, each with its own colormap."""
    options = image.encoderinfo
    frames = []
    for source in [image] + list(options.get("append_images", [])):
        for frame in ImageSequence.Iterator(source):
            frames.append(_wpg.save(*_encoded(frame, options)))
    fp.write(_wpg.join(frames))


def register():
    Image.register_open(FORMAT, WpgImageFile, _accept)
    Image.register_save(FORMAT, _save)
    Image.register_save_all(FORMAT, _save_all)
    Image.register_extensions(FORMAT, [".wpg"])
    Image.register_mime(FORMAT, MIME_TYPE)
