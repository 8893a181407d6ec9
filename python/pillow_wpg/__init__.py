"""WordPerfect Graphics (WPG version 1) raster images for Pillow.

Importing the package registers the format with Pillow::

    import pillow_wpg
    from PIL import Image

    with Image.open("drawing.wpg") as image:
        image.save("drawing.png")

Every bitmap of a file (and of a WordPerfect 5.x document) is a frame.
``pictures()`` lists every picture without decoding, as ``wpgtool info``
does (a picture's ``kind`` is BITMAP, DRAWING, VECTOR or DAMAGED); ``extract()`` gives
each as a standalone WPG file, the bytes ``wpgtool extract`` writes.
"""

from . import drawings, plugin
from ._wpg import NotWpgError, WpgError
from .drawings import render
from .pictures import BITMAP, DAMAGED, DRAWING, VECTOR, Picture, extract, pictures

plugin.register()
drawings.register()

__all__ = [
    "Picture", "pictures", "extract", "render", "WpgError", "NotWpgError", "BITMAP", "VECTOR",
    "DAMAGED", "DRAWING",
]
