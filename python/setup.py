"""Builds pillow_wpg with the project's CMake build, offline.

The extension, the kernel library and the filter are built from the source
tree this folder sits in and put into the package, side by side: the
extension finds the kernel beside it, and the kernel finds the filter beside
itself. The interpreter that runs this file is the one the extension is
built for.
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
# The project's source tree: this folder's parent, or the tree named by
# WPG_SOURCE_DIR when this folder was copied elsewhere to build.
SOURCE = pathlib.Path(os.environ.get("WPG_SOURCE_DIR", HERE.parent)).resolve()


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = pathlib.Path(self.build_temp).resolve() / "stage"
        shutil.rmtree(stage, ignore_errors=True)
        # Everything the package needs in one folder of the stage: the
        # libraries go where the package goes.
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}", "-DWPG_BUILD_PYTHON=ON",
            "-DWPG_BUILD_TESTS=OFF", "-DWPG_BUILD_TOOLS=OFF",
            f"-DCMAKE_INSTALL_PREFIX={stage}", "-DCMAKE_INSTALL_LIBDIR=pillow_wpg",
            "-DWPG_PYTHON_INSTALL_DIR=.",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        subprocess.check_call(["cmake", "--build", str(build), "-j", jobs])
        subprocess.check_call(["cmake", "--install", str(build)])

        package = pathlib.Path(self.get_ext_fullpath(extension.name)).resolve().parent
        package.mkdir(parents=True, exist_ok=True)
        staged = stage / "pillow_wpg"
        for built in staged.iterdir():
            # The libraries by their sonames, which is how they are found;
            # a wheel holds no symbolic links.
            name = built.name
            wanted = name.startswith("_wpg") or (
                name.startswith("lib") and name.endswith(".so.1")
            )
            if wanted:
                shutil.copyfile(built.resolve(), package / name)
                shutil.copymode(built.resolve(), package / name)


setup(
    packages=["pillow_wpg"],
    ext_modules=[Extension("pillow_wpg._wpg", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
