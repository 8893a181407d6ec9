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


def test_a_file_cannot_be_opened_again_while_threads_load_from_it():
    # Eight threads load without the GIL while another calls __init__ again
    # with other bytes: that must be refused, and every load must give the
    # first bytes' pixels (before, the re-initialisation freed the file and
    # its bytes under the loads).
    first, second = Image.new("L", (200, 150)), Image.new("L", (3, 2), 9)
    first.putdata([(x * 3 + y) % 256 for y in range(150) for x in range(200)])
    buffers = []
    for image in (first, second):
        buffer = io.BytesIO()
        image.save(buffer, format="WPG")
        buffers.append(buffer.getvalue())
    shared = pillow_wpg._wpg.File(buffers[0])
    expected = first.tobytes()
    results, refusals = [], []
    running = threading.Event()

    def load():
        running.set()
        for _ in range(30):
            pixels, loaded = shared.load(1, True)
            results.append(pixels == expected and loaded["width"] == 200)

    def reopen():
        running.wait()
        for _ in range(200):
            try:
                shared.__init__(buffers[1])
            except TypeError as error:
                refusals.append(str(error))

    threads = [threading.Thread(target=load) for _ in range(8)]
    threads.append(threading.Thread(target=reopen))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * 240
    assert refusals == ["a File is opened once: make a new one for other bytes"] * 200
    assert shared.picture(1)["width"] == 200


def test_a_file_whose_bytes_do_not_open_may_be_opened_again():
    empty = pillow_wpg._wpg.File.__new__(pillow_wpg._wpg.File)
    try:
        empty.__init__(b"not a WPG file")
    except pillow_wpg._wpg.NotWpgError:
        pass
    image = Image.new("L", (4, 4), 7)
    buffer = io.BytesIO()
    image.save(buffer, format="WPG")
    empty.__init__(buffer.getvalue())
    assert empty.picture_count() == 1
