"""The archive recipe (examples/archive/convert_tree.py) on a generated tree
of a few hundred files with a local Dask cluster of two workers: its table
of results against wpgtool's own, picture by picture, its PNG files against
the tool's, and a second run that skips what is done."""

import csv
import io
import json
import os
import pathlib
import random
import subprocess
import sys

import pytest
from PIL import Image

import pillow_wpg
import wpg_files

distributed = pytest.importorskip("distributed", reason="Debian's python3-distributed is not installed")

SOURCE = pathlib.Path(os.environ.get("WPG_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(SOURCE / "examples" / "archive"))
import convert_tree  # noqa: E402


@pytest.fixture(scope="module")
def wpgtool():
    tool = os.environ.get("WPGTOOL", "")
    if not tool or not pathlib.Path(tool).is_file():
        pytest.skip("the built wpgtool is not named (WPGTOOL)")
    return tool


def saved(frames, **options):
    buffer = io.BytesIO()
    frames[0].save(buffer, format="WPG", save_all=True, append_images=frames[1:], **options)
    return buffer.getvalue()


def random_frame(rng):
    mode = rng.choice(["1", "L", "P"])
    size = (rng.randint(1, 40), rng.randint(1, 30))
    image = Image.new(mode, size)
    top = {"1": 2, "L": 256, "P": rng.choice([16, 256])}[mode]
    values = [rng.randrange(top) for _ in range(size[0] * size[1])]
    if mode == "1":
        values = [255 * v for v in values]
    image.frombytes(bytes(values))
    if mode == "P":
        image.putpalette(bytes(rng.randrange(256) for _ in range(3 * top)))
    return image


def make_tree(root, rng, samples):
    """About 300 files in nested folders: good pictures of one and several
    frames, cut and broken ones, files that are not WPG at all, vector
    graphics, and the sample document whole and cut, when it is there."""
    files = {}
    for i in range(300):
        folder = f"box{i % 7}/shelf{i % 3}"
        kind = rng.random()
        if kind < 0.6:
            data = saved([random_frame(rng) for _ in range(rng.choice([1, 1, 1, 2, 3]))])
        elif kind < 0.7:
            whole = saved([random_frame(rng)])
            data = whole[: rng.randrange(17, len(whole))]
        elif kind < 0.78:
            data = b"not a picture at all " * rng.randint(0, 5)
        elif kind < 0.84:
            data = wpg_files.vector_only()
        elif kind < 0.9:
            data = wpg_files.header() + wpg_files.bitmap(2, 2, 24, b"\x02\x00\x00\x00\x00\x00")
        else:
            data = bytearray(saved([random_frame(rng), random_frame(rng)]))
            for _ in range(3):
                data[rng.randrange(16, len(data))] = rng.randrange(256)
            data = bytes(data)
        files[f"{folder}/pic{i:03d}.wpg"] = data
    document = samples / "wp2latex-deb/images5.wp" if samples else None
    if document is not None and document.is_file():
        whole = document.read_bytes()
        files["letters/images5.wp"] = whole
        files["letters/cut-in-second-stream.wp"] = whole[:12000]
        files["letters/cut-in-index.WP"] = whole[:300]
    drawing = samples / "exiftool/WPG.wpg" if samples else None
    if drawing is not None and drawing.is_file():
        files["drawings/exiftool.wpg"] = drawing.read_bytes()
    files["notes/readme.txt"] = b"ignored: not a WordPerfect extension"
    for relative, data in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return sorted(name for name in files if not name.endswith(".txt"))


def tool_rows(wpgtool, root, relative, scratch):
    """What the tool makes of a file: (picture, status) for each picture,
    and the PNG it writes for each it converts."""
    path = root / relative
    info = subprocess.run([wpgtool, "info", "--json", str(path)], capture_output=True)
    entry = json.loads(info.stdout.decode().splitlines()[0])
    if "pictures" not in entry:
        return {0: ("failed", None)}
    results = {}
    for picture in entry["pictures"]:
        number = picture["picture"]
        if picture.get("vectorOnly"):
            results[number] = ("skipped", None)
            continue
        out = scratch / f"tool-{number}.png"
        decoded = subprocess.run(
            [wpgtool, "decode", "-q", "-f", "--picture", str(number), str(path), "-o", str(out)],
            capture_output=True,
        )
        results[number] = ("converted", out) if decoded.returncode == 0 else ("failed", None)
    return results


def rgb(path):
    with Image.open(path) as image:
        return image.size, image.convert("RGB").tobytes()


@pytest.fixture(scope="module")
def cluster():
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    )
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


def read_rows(table):
    with open(table, newline="") as file:
        return list(csv.DictReader(file))


def test_the_table_and_outputs_match_the_tool_and_a_second_run_skips_them(
    tmp_path, cluster, wpgtool
):
    samples = None
    if os.environ.get("WPG_SAMPLES_DIR"):
        samples = pathlib.Path(os.environ["WPG_SAMPLES_DIR"])
    archive, out, scratch = tmp_path / "archive", tmp_path / "out", tmp_path / "scratch"
    scratch.mkdir()
    files = make_tree(archive, random.Random(2027), samples)
    assert len(files) >= 300

    counts = convert_tree.run(archive, out, cluster)
    assert counts["files"] == len(files) and counts["converted_files"] == len(files)
    rows = read_rows(out / "results.csv")
    assert {row["file"] for row in rows} == set(files), "a row for every file"

    by_file = {}
    for row in rows:
        by_file.setdefault(row["file"], {})[int(row["picture"])] = row
    statuses = set()
    for relative in files:
        expected = tool_rows(wpgtool, archive, relative, scratch)
        got = by_file[relative]
        assert sorted(got) == sorted(expected), relative
        for number, (status, tool_png) in expected.items():
            row = got[number]
            statuses.add(status)
            assert row["status"] == status, (relative, number, row["reason"])
            assert (row["reason"] == "") == (status == "converted"), (relative, number)
            if status == "converted":
                assert row["output"] == convert_tree.output_name(relative, number)
                assert rgb(out / row["output"]) == rgb(tool_png), (relative, number)
    assert {"converted", "failed"} <= statuses

    pngs = sorted(p.relative_to(out).as_posix() for p in out.rglob("*.png"))
    assert pngs == sorted(row["output"] for row in rows if row["status"] == "converted")

    table = (out / "results.csv").read_bytes()
    again = convert_tree.run(archive, out, cluster)
    assert again["converted_files"] == 0 and again["skipped_done"] == len(files)
    assert (out / "results.csv").read_bytes() == table

    # A changed file and a lost output are converted again, and only those.
    first = next(r for r in rows if r["status"] == "converted")
    (out / first["output"]).unlink()
    changed = next(name for name in files if name != first["file"] and name.endswith(".wpg"))
    (archive / changed).write_bytes(saved([Image.new("L", (3, 3), 7)]))
    third = convert_tree.run(archive, out, cluster)
    assert third["converted_files"] == 2
    assert (out / first["output"]).exists()
    assert rgb(out / convert_tree.output_name(changed, 1)) == ((3, 3), bytes([7, 7, 7]) * 9)


def test_a_file_that_cannot_be_read_is_a_failed_row_and_the_run_goes_on(tmp_path, cluster):
    archive, out = tmp_path / "archive", tmp_path / "out"
    (archive / "sub").mkdir(parents=True)
    (archive / "sub" / "good.wpg").write_bytes(saved([Image.new("L", (2, 2), 1)]))
    (archive / "sub" / "gone.wpg").symlink_to(archive / "sub" / "missing.wpg")
    (archive / "sub" / "empty.wpg").write_bytes(b"")
    counts = convert_tree.run(archive, out, cluster)
    rows = {row["file"]: row for row in read_rows(out / "results.csv")}
    assert counts["files"] == 3
    assert rows["sub/good.wpg"]["status"] == "converted"
    assert (rows["sub/gone.wpg"]["status"], rows["sub/gone.wpg"]["picture"]) == ("failed", "0")
    assert "No such file" in rows["sub/gone.wpg"]["reason"]
    assert rows["sub/empty.wpg"]["status"] == "failed"
    assert "cannot identify" in rows["sub/empty.wpg"]["reason"]
