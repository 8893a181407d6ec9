"""Opening a large WPG file into a Pillow image against the C memory API's
load of the same file, side by side in one run.

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_load.py

Both sides end with every pixel in a new block of memory. From a file (the
page cache warm): Pillow through Image.open(path).load(); the C API, which
takes bytes, through reading the file and wpgmOpen + wpgmLoad into a new
zeroed block, as Pillow's image is one (called through ctypes on the kernel
library that the package itself loaded). From bytes already in memory: the
same without the file, Pillow reading from a BytesIO. The pixels of both are
checked equal before anything is timed. Prints the medians and the ratios.
"""

import argparse
import ctypes
import io
import os
import random
import statistics
import tempfile
import time

from PIL import Image

import pillow_wpg  # noqa: F401  (registers the plugin; loads the kernel library)


def test_picture(width, height):
    """An 8-bit picture of smooth bands, flat areas and noisy patches, so
    that its rows code as runs and literals both."""
    rng = random.Random(20)
    rows = []
    for y in range(height):
        band = (y // 37) * 11 % 256
        row = bytearray(width)
        for x in range(width):
            if (x // 500 + y // 400) % 3 == 0:
                row[x] = rng.randrange(256)
            else:
                row[x] = (band + x // 61) % 256
        rows.append(bytes(row))
    image = Image.frombytes("P", (width, height), b"".join(rows))
    image.putpalette(bytes((i * 5 + c * 80) % 256 for i in range(256) for c in range(3)))
    return image


def kernel_library():
    with open("/proc/self/maps") as maps:
        for line in maps:
            if "libwpgkernel.so" in line:
                return ctypes.CDLL(line.split()[-1])
    raise SystemExit("the kernel library is not loaded")


class Error(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int32), ("filterStatus", ctypes.c_int32),
                ("reason", ctypes.c_char * 256)]


class WpgmImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("bitsPerPixel", ctypes.c_int32), ("colorCount", ctypes.c_int32),
                ("colors", ctypes.c_uint8 * 768), ("xResolution", ctypes.c_uint32),
                ("yResolution", ctypes.c_uint32)]


def c_api_load(kernel, data, width, height, into):
    file = ctypes.c_void_p()
    error = Error()
    if kernel.wpgmOpen(data, ctypes.c_size_t(len(data)), ctypes.byref(file), ctypes.byref(error)) != 1:
        raise SystemExit(error.reason.decode())
    image = WpgmImage()
    status = kernel.wpgmLoad(file, 1, 1, into, ctypes.c_size_t(width),
                             ctypes.c_size_t(width * height), ctypes.byref(image),
                             ctypes.byref(error))
    kernel.wpgmClose(file)
    if status != 1:
        raise SystemExit(error.reason.decode())


def pillow_load(data):
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        return image.im


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--width", type=int, default=4000)
    parser.add_argument("--height", type=int, default=3000)
    parser.add_argument("--runs", type=int, default=15)
    options = parser.parse_args()
    width, height = options.width, options.height

    picture = test_picture(width, height)
    buffer = io.BytesIO()
    picture.save(buffer, format="WPG")
    data = buffer.getvalue()

    kernel = kernel_library()
    kernel.wpgmOpen.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p]
    kernel.wpgmLoad.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p,
                                ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p]
    kernel.wpgmClose.argtypes = [ctypes.c_void_p]
    into = ctypes.create_string_buffer(width * height)

    # The round trip first: both loads give the picture's pixels.
    c_api_load(kernel, data, width, height, into)
    with Image.open(io.BytesIO(data)) as reopened:
        assert reopened.tobytes() == picture.tobytes(), "Pillow's load differs"
    assert into.raw == picture.tobytes(), "the C API's load differs"

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "large.wpg")
        with open(path, "wb") as file:
            file.write(data)

        def c_from_file():
            with open(path, "rb") as file:
                c_api_load(kernel, file.read(), width, height, new_block())

        def pillow_from_file():
            with Image.open(path) as image:
                image.load()

        def new_block():
            return ctypes.create_string_buffer(width * height)

        cases = {
            "C API, from the file": c_from_file,
            "Pillow, from the file": pillow_from_file,
            "C API, from bytes": lambda: c_api_load(kernel, data, width, height, new_block()),
            "Pillow, from bytes": lambda: pillow_load(data),
        }
        times = {name: [] for name in cases}
        for _ in range(options.runs):
            for name, case in cases.items():
                start = time.perf_counter()
                case()
                times[name].append(time.perf_counter() - start)

    medians = {name: statistics.median(runs) for name, runs in times.items()}
    print(f"{width} x {height} at 8 bits, {len(data)} bytes of WPG, median of {options.runs} runs")
    for name, median in medians.items():
        print(f"  {name + ':':24} {median * 1000:8.2f} ms")
    for source in ("from the file", "from bytes"):
        ratio = medians["Pillow, " + source] / medians["C API, " + source]
        print(f"  ratio Pillow / C API, {source + ':':15} {ratio:6.3f}")


if __name__ == "__main__":
    main()
