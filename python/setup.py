"""Builds the tavo package from the project's source tree.

The extension tavo._core is compiled from the programs' own sources
(common/, tavo30/, rgr/ and the library in lib/), found from this file's
folder: no copy of them is kept here.  It needs what the programs' build
needs: g++, CMake (which writes the version header), CLI11 and toml++.  The plotting code is the project's
scripts/plot_tables.py, put into the package when it is built.

    pip install --no-build-isolation ./python

(--no-build-isolation where there is no package index to fetch setuptools
and pybind11 from: the installed ones, Debian's python3-setuptools and
python3-pybind11, are used.)
"""
import glob
import os
import re
import shutil
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def sources():
    found = []
    for pattern in ("common/*.cpp", "tavo30/*.cpp", "tavo30/stepwise/*.cpp", "tavo30/spline/*.cpp", "rgr/*.cpp",
                    "lib/*.cpp"):
        found += sorted(glob.glob(os.path.join(ROOT, pattern)))
    # Not the programs' main(), nor the start-up hook of their static links
    # (common/unwind_tables.cpp), which a shared module must not carry.
    left_out = {"main.cpp", "unwind_tables.cpp"}
    found = [f for f in found if os.path.basename(f) not in left_out]
    if not found:
        raise SystemExit(f"tavo: the project's sources are not found beside {HERE}: "
                         "build the package from the project's source tree")
    return found + [os.path.join(HERE, "src", "core.cpp")]


class BuildPy(build_py):
    """Puts scripts/plot_tables.py into the package as tavo/_plot_tables.py."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "tavo", "_plot_tables.py")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, "scripts", "plot_tables.py"), target)


def version_header():
    """The folder of common/version.h, which cmake/version.cmake writes as
    the CMake build does: the version, and what git says of the sources."""
    version = re.search(r"project\(\w+ VERSION ([0-9.]+)", open(os.path.join(ROOT, "CMakeLists.txt")).read()).group(1)
    folder = os.path.join(HERE, "build", "generated")
    subprocess.run(["cmake", f"-DSOURCE_DIR={ROOT}", f"-DOUTPUT={os.path.join(folder, 'common', 'version.h')}",
                    f"-DVERSION={version}", "-P", os.path.join(ROOT, "cmake", "version.cmake")], check=True)
    return folder


# The compiler jobs: TAVO_BUILD_JOBS, 3 by default.
ParallelCompile("TAVO_BUILD_JOBS", default=3).install()

core = Pybind11Extension(
    "tavo._core",
    sources(),
    # toml++ and CLI11 are found where Debian puts them (/usr/include).
    include_dirs=[os.path.join(ROOT, "include"), ROOT, version_header()],
    cxx_std=20,
    # As the programs are built: the reports show the last digits of the
    # arithmetic, so no contraction of multiply and add and no
    # value-changing optimisation.
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-fast-math", "-fvisibility=hidden"],
)

setup(
    name="tavo",
    version="1.0.0",
    description="Plant growth analysis: TAVO30's curve fits and RGR's joinery rates, from a data frame to data frames",
    packages=["tavo"],
    ext_modules=[core],
    cmdclass={"build_py": BuildPy},
    install_requires=["numpy", "pandas"],
    extras_require={"plot": ["matplotlib"]},
    python_requires=">=3.9",
    zip_safe=False,
)
