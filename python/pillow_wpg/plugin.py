"""The WPG plugin: Image.open and Image.save of WPG version 1 raster files."""

from PIL import Image, ImageFile, ImagePalette

from . import _wpg
from .pictures import picture_of

FORMAT = "WPG"
MIME_TYPE = "application/x-wpg"  # the freedesktop.org shared MIME type
# A WPG file and a WordPerfect document share the same first four bytes; the
# memory API tells them apart and rejects the other kinds of WordPerfect file.
MAGIC = b"\xffWPC"

GREY_RAMPS = {
    4: [(17 * i,) * 3 for i in range(16)],
    8: [(i,) * 3 for i in range(256)],
}


def _row_pointers(image):
    """The address of the array of row pointers of a Pillow image core, where
    this Pillow shows it (ImagingCore.unsafe_ptrs); None elsewhere."""
    return dict(getattr(image, "unsafe_ptrs", ())).get("image")


def _accept(prefix):
    return prefix[:4] == MAGIC


def _frame_mode(picture):
    """The mode a picture opens in: "1" at depth 1 (the loader's black and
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
        self.n_frames = self._wpg.picture_count()
        self.is_animated = self.n_frames > 1
        self._loaded_frame = None
        self._setup(0)

    def _setup(self, frame):
        picture = picture_of(self._wpg, frame + 1)
        if picture.bits_per_pixel not in (1, 4, 8, 24):
            # The loader refuses it at once, with the reason wpgtool gives.
            self._wpg.load(frame + 1, False)
            raise OSError(f"bitmap of {picture.bits_per_pixel} bits per pixel: not supported")
        if picture.width == 0 or picture.height == 0:
            # Pillow holds no image without pixels, and would call the file
            # unidentified: say what it is instead.
            raise OSError(
                f"picture {frame + 1} is {picture.width} x {picture.height} pixels: "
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
        self.mode = _frame_mode(picture)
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
            index, depth = self._frame + 1, self._picture.bits_per_pixel
            if self.mode in ("1", "RGB") or (self.mode == "L" and depth == 4):
                core, loaded = self._decode_packed(index)
            else:
                core, loaded = self._decode_bytes(index)
            if (loaded["width"], loaded["height"]) != self.size:
                # Rows of another size than listed would leave part of the
                # image unwritten: no half image goes out.
                raise OSError(
                    f"picture {index} loaded as {loaded['width']} x {loaded['height']} pixels, "
                    f"not the {self.size[0]} x {self.size[1]} its record lists"
                )
            self.im = core
            if self.mode == "P":
                colors = loaded["palette"]
                self.palette = self._palette(
                    [tuple(colors[i : i + 3]) for i in range(0, len(colors), 3)], depth
                )
                self.palette.dirty = 1
            self.readonly = 0
            self._loaded_frame = self._frame
            # The file's bytes were all read at open: a file Pillow opened
            # itself is closed now, as its own plugins do after loading.
            if self._exclusive_fp and self.fp:
                self.fp.close()
                self.fp = None
        return Image.Image.load(self)

    def _decode_bytes(self, index):
        """One byte per pixel, straight into the rows of a new image core
        when Pillow shows them, through a buffer otherwise."""
        core = Image.core.new(self.mode, self.size)
        rows = _row_pointers(core)
        if rows and self.size[0] > 0 and self.size[1] > 0:
            return core, self._wpg.load_rows(index, True, rows, self.size[1], self.size[0])
        pixels, loaded = self._wpg.load(index, True)
        return _unpack(self.mode, self.size, self.mode, pixels), loaded

    def _decode_packed(self, index):
        """Rows as the file packs them, unpacked by Pillow: bits for "1"
        (white first inverts them), 4-bit grey levels scaled to 0-255, red,
        green and blue bytes as they are."""
        pixels, loaded = self._wpg.load(index, False)
        if self.mode == "RGB":
            rawmode = "RGB"
        elif self.mode == "1":
            rawmode = "1;I" if loaded["palette"][:3] == b"\xff\xff\xff" else "1"
        else:
            rawmode = "L;4"
        return _unpack(self.mode, self.size, rawmode, pixels), loaded


def _unpack(mode, size, rawmode, pixels):
    """An image core of rows without fill, through Pillow's raw decoder."""
    if size[0] == 0 or size[1] == 0:
        return Image.core.new(mode, size)
    return Image.frombytes(mode, size, pixels, "raw", rawmode, 0, 1).im


def _dpi(image):
    dpi = image.encoderinfo.get("dpi", image.info.get("dpi", (96, 96)))
    try:
        x, y = (int(round(value)) for value in dpi)
    except (TypeError, ValueError):
        raise ValueError(f"dpi must be two numbers, not {dpi!r}") from None
    if x < 0 or y < 0:
        raise ValueError(f"dpi must not be negative, not {dpi!r}")
    return min(x, 65535), min(y, 65535)


def _save(image, fp, filename):
    mode, bits = image.mode, image.encoderinfo.get("bits")
    width, height = image.size
    if mode == "1":
        if bits not in (None, 1):
            raise ValueError(f"a mode 1 image is saved at 1 bit per pixel, not {bits}")
        bits, unpacked, stride = 1, False, (width + 7) // 8
        pixels = image.tobytes("raw", "1") if width and height else b""
        palette = b"\x00\x00\x00\xff\xff\xff"
    elif mode in ("L", "P"):
        if bits is None:
            # As Pillow's PNG writer does: a palette of 16 colours or fewer
            # (a 4-bit file's, say) is written at 4 bits, when the pixels fit.
            colors = len(image.getpalette("RGB") or []) // 3 if mode == "P" else 256
            small = colors <= 16 and width and height and image.getextrema()[1] < 16
            bits = 4 if small else 8
        if bits not in (4, 8):
            raise ValueError(f"a mode {mode} image is saved at 4 or 8 bits per pixel, not {bits}")
        source = image
        if mode == "L" and bits == 4:
            # 16 grey levels: each value to the nearest of 0, 17, ..., 255.
            source = image.point(lambda value: (value + 8) // 17)
        unpacked, stride = True, width
        pixels = source.tobytes() if width and height else b""
        palette = b""
        if mode == "P":
            colors = image.getpalette("RGB") or []
            palette = bytes(colors[: 3 * (1 << bits)])
    else:
        raise OSError(
            f"cannot write mode {mode} as {FORMAT} "
            '(WPG holds modes 1, L and P: convert it first, e.g. image.convert("P"))'
        )
    xdpi, ydpi = _dpi(image)
    fp.write(_wpg.save(width, height, bits, unpacked, pixels, stride, palette, xdpi, ydpi))


def register():
    Image.register_open(FORMAT, WpgImageFile, _accept)
    Image.register_save(FORMAT, _save)
    Image.register_extensions(FORMAT, [".wpg"])
    Image.register_mime(FORMAT, MIME_TYPE)
