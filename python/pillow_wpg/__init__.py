"""WordPerfect Graphics (WPG version 1) raster images for Pillow.

Importing the package registers the format with Pillow::

    import pillow_wpg
    from PIL import Image

    with Image.open("drawing.wpg") as image:
        image.save("drawing.png")

Every picture of a file (and of a WordPerfect 5.x document) is a frame.
``pictures()`` lists them without decoding; ``extract()`` gives each as a
standalone WPG file.
"""

from . import drawings, plugin
from ._wpg import NotWpgError, WpgError
from .drawings import render
from .pictures import Picture, extract, pictures

plugin.register()
drawings.register()

__all__ = ["Picture", "pictures", "extract", "render", "WpgError", "NotWpgError"]
