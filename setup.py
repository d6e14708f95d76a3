"""Builds the extension of the Python module stakka with the project's own CMake build, as
pybind11's CMake example does: pip install . runs CMake on this folder, builds the module's target
only and puts the extension into the package. The settings live in pyproject.toml; the version is
the project's own, read from CMakeLists.txt.

Environment: CMAKE_BUILD_PARALLEL_LEVEL (jobs of the build, default 8), CMAKE_GENERATOR (Ninja
when it is installed).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()


def project_version():
    found = re.search(r"project\(stakka VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class CMakeExtension(Extension):
    """An extension that CMake builds: no sources of its own for setuptools."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project in the build folder (no tests, no benchmarks, no profile), builds
    the target stakka-python and copies the extension to where setuptools packs it."""

    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}", "-DSTAKKA_BUILD_TESTS=OFF",
                     "-DSTAKKA_BUILD_BENCH=OFF", "-DSTAKKA_PGO=OFF", "-DSTAKKA_BUILD_PYTHON=ON"]
        if "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "8")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "stakka-python",
                        "--parallel", jobs], check=True)
        built = sorted((build / "python" / "stakka").glob("_stakka*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one built extension in {build / 'python' / 'stakka'}, "
                               f"found {[p.name for p in built]}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(version=project_version(), ext_modules=[CMakeExtension("stakka._stakka")],
      cmdclass={"build_ext": CMakeBuild})
