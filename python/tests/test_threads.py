"""Decoding from many threads at once."""

import io
import threading

from PIL import Image

import pillow_wpg


def test_threads_decoding_at_once_each_get_their_own_image():
    files = []
    for seed in range(6):
        image = Image.new("P", (640, 97))
        image.putdata([(x * (seed + 1) + y * 7) % 256 for y in range(97) for x in range(640)])
        image.putpalette(bytes((i * (seed + 3)) % 256 for i in range(768)))
        buffer = io.BytesIO()
        image.save(buffer, format="WPG")
        files.append((buffer.getvalue(), image.tobytes()))

    failures = []
    shared = pillow_wpg.pictures  # the package's listing runs alongside too

    def work(worker):
        try:
            for round_ in range(15):
                data, expected = files[(worker + round_) % len(files)]
                assert len(shared(data)) == 1
                with Image.open(io.BytesIO(data)) as image:
                    if image.tobytes() != expected:
                        failures.append(f"thread {worker} round {round_}")
        except Exception as error:  # pragma: no cover - reported below
            failures.append(repr(error))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_threads_loading_from_one_open_file_at_once():
    image = Image.new("L", (300, 200))
    image.putdata([(x ^ y) % 256 for y in range(200) for x in range(300)])
    buffer = io.BytesIO()
    image.save(buffer, format="WPG")
    shared = pillow_wpg._wpg.File(buffer.getvalue())
    expected = image.tobytes()
    results = []

    def work():
        for _ in range(20):
            pixels, loaded = shared.load(1, True)
            results.append(pixels == expected and loaded["width"] == 300)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * 160
