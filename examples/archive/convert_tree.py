#!/usr/bin/env python3
"""Converts a tree of WPG files and WordPerfect 5.x documents to PNG on a
Dask cluster, one task per file, through the pillow_wpg package.

    python3 convert_tree.py ARCHIVE OUT                  # a local cluster, a worker per core
    python3 convert_tree.py ARCHIVE OUT --workers 2
    python3 convert_tree.py ARCHIVE OUT --scheduler tcp://head:8786

Every picture of ARCHIVE/dir/name.ext becomes OUT/dir/name-N.png (N from 1,
as ``wpgtool decode --all`` names them; a drawing rendered at 150 dpi), and OUT/results.csv gets one row
per picture: file, picture, status (converted, skipped, failed), reason,
output. A file that cannot be read at all gets one row of picture 0. A
second run reads the table and skips the files it lists whose outputs are
all there and whose size and time have not changed since (--retry-failed
converts the files that failed again; a task that died is always tried
again). One bad file never stops the run: its row says why, even when its
task died with its worker.

The files are found by their extension (.wpg, .wp, .wp5, .wpd, any case;
--all-files takes every file, and those that are not WordPerfect files fail
with the reason). Prints a line of counts and the files per second.
"""

import argparse
import csv
import os
import sys
import time

EXTENSIONS = {".wpg", ".wp", ".wp5", ".wpd"}
FIELDS = ["file", "picture", "status", "reason", "output", "size", "mtime_ns"]


def find_files(root, all_files=False):
    """The files under root, as paths relative to it, in a stable order."""
    found = []
    for folder, folders, names in os.walk(root):
        folders.sort()
        for name in sorted(names):
            if all_files or os.path.splitext(name)[1].lower() in EXTENSIONS:
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def output_name(relative, number):
    stem = os.path.splitext(relative)[0]
    return f"{stem}-{number}.png"


def _row(relative, stat, picture, status, reason="", output=""):
    return {
        "file": relative,
        "picture": picture,
        "status": status,
        "reason": reason,
        "output": output,
        "size": stat.st_size if stat else "",
        "mtime_ns": stat.st_mtime_ns if stat else "",
    }


def _save_png(image, path):
    """Written under a temporary name and renamed: an output is whole or
    absent, whatever ends the task."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    partial = f"{path}.part-{os.getpid()}"
    try:
        image.save(partial, format="PNG")
        os.replace(partial, path)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def convert_file(source_root, out_root, relative):
    """The task: every picture of one file into PNG files, and a row for
    each. Runs on a worker; imports there."""
    from PIL import Image

    import pillow_wpg

    path = os.path.join(source_root, relative)
    stat = None
    try:
        stat = os.stat(path)
        with open(path, "rb") as file:
            data = file.read()
        listed = pillow_wpg.pictures(data)
    except Exception as error:  # the file as a whole: unreadable, not WPG, ...
        return [_row(relative, stat, 0, "failed", _reason(error))]
    rows = []
    opened, open_error = None, None
    if any(picture.kind == pillow_wpg.BITMAP for picture in listed):
        try:
            opened = Image.open(_bytes_file(data))
        except Exception as error:
            open_error = error
    frame = -1
    try:
        for picture in listed:
            if picture.kind in (pillow_wpg.DRAWING, pillow_wpg.VECTOR):
                rows.append(_drawing_row(pillow_wpg, data, relative, stat, picture, out_root))
                continue
            if picture.kind != pillow_wpg.BITMAP:
                rows.append(_row(relative, stat, picture.index, "failed",
                                 _damage_reason(data, picture.index)))
                continue
            frame += 1
            if opened is None:
                rows.append(_row(relative, stat, picture.index, "failed", _reason(open_error)))
                continue
            output = output_name(relative, picture.index)
            try:
                opened.seek(frame)
                opened.load()
                _save_png(opened, os.path.join(out_root, output))
                rows.append(_row(relative, stat, picture.index, "converted", "", output))
            except Exception as error:
                rows.append(_row(relative, stat, picture.index, "failed", _reason(error)))
    finally:
        if opened is not None:
            opened.close()
    return rows


def _drawing_row(pillow_wpg, data, relative, stat, picture, out_root):
    """A drawing rendered to PNG, as wpgtool decode renders it (150 dpi); a
    stream of vector records without shapes is skipped."""
    output = output_name(relative, picture.index)
    try:
        rendered = pillow_wpg.render(data, "png", stream=picture.stream)
    except OSError as error:
        status = "failed" if picture.kind == pillow_wpg.DRAWING else "skipped"
        return _row(relative, stat, picture.index, status, _reason(error))
    path = os.path.join(out_root, output)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    partial = f"{path}.part-{os.getpid()}"
    try:
        with open(partial, "wb") as file:
            file.write(rendered)
        os.replace(partial, path)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return _row(relative, stat, picture.index, "converted", "", output)


def _bytes_file(data):
    import io

    return io.BytesIO(data)


def _damage_reason(data, index):
    """Why a picture without a bitmap that is not vector graphics fails: the
    memory API's reason for its load."""
    from pillow_wpg import _wpg

    try:
        _wpg.File(data).load(index, False)
    except Exception as error:
        return _reason(error)
    return "nothing to decode"


def _reason(error):
    return " ".join(str(error).split()) or type(error).__name__


def read_table(path):
    if not os.path.exists(path):
        return {}
    by_file = {}
    with open(path, newline="") as table:
        for row in csv.DictReader(table):
            by_file.setdefault(row["file"], []).append(row)
    return by_file


def is_done(rows, source_root, out_root, relative, retry_failed=False):
    """A file whose rows all stand: every output there, the file as it was
    when they were written, and (with retry_failed) none failed."""
    try:
        stat = os.stat(os.path.join(source_root, relative))
    except OSError:
        return False
    for row in rows:
        if retry_failed and row["status"] == "failed":
            return False
        if str(stat.st_size) != row["size"] or str(stat.st_mtime_ns) != row["mtime_ns"]:
            return False
        if row["status"] == "converted" and not os.path.exists(os.path.join(out_root, row["output"])):
            return False
    return bool(rows)


def write_table(path, rows):
    partial = path + ".part"
    with open(partial, "w", newline="") as table:
        writer = csv.DictWriter(table, fieldnames=FIELDS)
        writer.writeheader()
        for row in sorted(rows, key=lambda r: (r["file"], int(r["picture"]))):
            writer.writerow(row)
    os.replace(partial, path)


def run(source_root, out_root, client, table_path=None, all_files=False, window=None,
        retry_failed=False):
    """Converts the tree on `client`'s cluster; returns the counts."""
    from distributed import as_completed

    source_root, out_root = os.path.abspath(source_root), os.path.abspath(out_root)
    table_path = table_path or os.path.join(out_root, "results.csv")
    os.makedirs(out_root, exist_ok=True)
    previous = read_table(table_path)
    files = find_files(source_root, all_files)
    kept, todo = [], []
    for relative in files:
        if is_done(previous.get(relative, []), source_root, out_root, relative, retry_failed):
            kept.extend(previous[relative])
        else:
            todo.append(relative)
    rows = list(kept)
    # A bounded number of tasks in flight (a tree of a million files is not
    # a million futures at once), submitted and collected in batches: one
    # round trip to the scheduler for many files, not one for each.
    window = window or max(64, 8 * sum(client.nthreads().values()))
    started = time.monotonic()
    pending = iter(todo)

    def submit(count):
        batch = [relative for _, relative in zip(range(count), pending)]
        if not batch:
            return []
        futures = client.map(convert_file, [source_root] * len(batch), [out_root] * len(batch),
                             batch, key=[f"convert-{relative}" for relative in batch],
                             pure=False, retries=1)
        for future, relative in zip(futures, batch):
            names[future.key] = relative
        return futures

    names = {}
    # Results come back in the background as tasks end; a task that raised
    # (its worker died, say) comes back as its exception.
    running = as_completed(submit(window), with_results=True, raise_errors=False)
    for finished in running.batches():
        for future, result in finished:
            relative = names.pop(future.key)
            if isinstance(result, BaseException):
                rows.append(_row(relative, None, 0, "failed", "task failed: " + _reason(result)))
            else:
                rows.extend(result)
            future.release()
        running.update(submit(len(finished)))
    elapsed = time.monotonic() - started
    write_table(table_path, rows)
    counts = {"files": len(files), "skipped_done": len(files) - len(todo), "converted_files": len(todo)}
    for row in rows:
        counts[row["status"]] = counts.get(row["status"], 0) + 1
    counts["seconds"] = elapsed
    counts["files_per_second"] = len(todo) / elapsed if elapsed > 0 and todo else 0.0
    return counts


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("archive", help="the tree of WPG files and WordPerfect documents")
    parser.add_argument("out", help="where the PNG files and results.csv go")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="the address of a running Dask scheduler")
    where.add_argument("--workers", type=int, default=0,
                       help="workers of a local cluster (default: one per core)")
    parser.add_argument("--table", help="the results table (default OUT/results.csv)")
    parser.add_argument("--all-files", action="store_true",
                        help="take every file, not only .wpg, .wp, .wp5 and .wpd")
    parser.add_argument("--retry-failed", action="store_true",
                        help="convert again the files whose pictures failed before")
    arguments = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    if arguments.scheduler:
        client, cluster = Client(arguments.scheduler), None
    else:
        workers = arguments.workers or os.cpu_count() or 1
        # One thread per worker process: a conversion holds its worker's
        # core, and processes keep one file's trouble to its own worker.
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        counts = run(arguments.archive, arguments.out, client, arguments.table, arguments.all_files,
                     retry_failed=arguments.retry_failed)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(
        f"{counts['files']} files: {counts['converted_files']} converted this run, "
        f"{counts['skipped_done']} done before; pictures "
        f"{counts.get('converted', 0)} converted, {counts.get('skipped', 0)} skipped, "
        f"{counts.get('failed', 0)} failed; {counts['files_per_second']:.1f} files/s"
    )
    return 1 if counts.get("failed", 0) else 0


if __name__ == "__main__":
    sys.exit(main())
