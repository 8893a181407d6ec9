"""A reader of the MIFF reference decodes: per image a text header ending in
":\\x1a", a colormap of `colors` RGB triples, then one index byte a pixel."""

import re


def read_miff(data: bytes):
    images, at = [], 0
    while True:
        end = data.find(b":\x1a", at)
        if end < 0:
            return images
        header = data[at:end].decode("latin-1")
        fields = dict(re.findall(r"(\w+)=(\S+)", header))
        columns, rows = int(fields["columns"]), int(fields["rows"])
        colors = int(fields.get("colors", 0))
        colormap_at = end + 2
        pixels_at = colormap_at + 3 * colors
        count = columns * rows
        if pixels_at + count > len(data):
            return images
        colormap = data[colormap_at:pixels_at]
        indices = data[pixels_at : pixels_at + count]
        rgb = b"".join(colormap[3 * i : 3 * i + 3] for i in indices)
        images.append({"size": (columns, rows), "rgb": rgb})
        at = pixels_at + count
        while at < len(data) and data[at : at + 1] in (b"\n", b"\f", b" "):
            at += 1
