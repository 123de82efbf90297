"""Builds the ordpack Python package with its C++ extension.

The extension is compiled from the coder library's, the trace library's
and the page's own sources in the repository above this folder: the lists
of files are read from ordpack/sources.txt (the x86-64 ones only on
x86-64), trace/sources.txt and page/sources.txt, and ordpack.h is made
from ordpack.h.in with the version of the root CMakeLists.txt, as CMake
would. Nothing of a CMake build directory is needed.

    /usr/bin/python3 -m venv --system-site-packages v
    v/bin/pip install --no-build-isolation ./python

`setup.py sdist` puts those folders and the root CMakeLists.txt into the
tarball under project/, where this file finds them when the tarball is
built on its own (pip install --no-build-isolation ordpack-VERSION.tar.gz).
"""

import os
import platform
import re
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
# The repository's root, or in an unpacked sdist the copy of it beside this file.
BUNDLED = HERE / "project"
ROOT = BUNDLED if (BUNDLED / "CMakeLists.txt").exists() else HERE.parent
LIBRARY = ROOT / "ordpack"
TRACE = ROOT / "trace"
PAGE = ROOT / "page"

X86_64 = ("x86_64", "amd64")


def project_version():
    """The VERSION of the project() line in the root CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\s*\(\s*ordpack\b[^)]*?\bVERSION\s+(\d+)\.(\d+)\.(\d+)", text)
    if match is None:
        raise RuntimeError("no project(ordpack VERSION x.y.z) line in CMakeLists.txt")
    return tuple(int(part) for part in match.groups())


def library_sources(folder, every_machine=False):
    """A library's sources as its sources.txt lists them, which the CMake
    build reads too: every plain line, and the "x86_64: FILE" lines on
    x86-64 (or with every_machine)."""
    machine = "x86_64" if every_machine else platform.machine().lower()
    files = []
    listing = folder / "sources.txt"
    for number, line in enumerate(listing.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        condition, _, name = line.rpartition(":")
        condition, name = condition.strip(), name.strip()
        if condition == "x86_64":
            if machine in X86_64:
                files.append(name)
        elif condition:
            raise RuntimeError(f"{listing}:{number}: unknown condition {condition!r}")
        else:
            files.append(name)
    return [str(folder / name) for name in files]


class BuildWithHeader(build_ext):
    """build_ext that first makes ordpack.h from its template."""

    def run(self):
        include = Path(self.build_temp).resolve() / "include"
        include.mkdir(parents=True, exist_ok=True)
        major, minor, patch = project_version()
        values = {
            "PROJECT_VERSION_MAJOR": str(major),
            "PROJECT_VERSION_MINOR": str(minor),
            "PROJECT_VERSION_PATCH": str(patch),
            "PROJECT_VERSION": f"{major}.{minor}.{patch}",
        }
        template = (LIBRARY / "ordpack.h.in").read_text()
        header = re.sub(r"@(\w+)@", lambda m: values[m.group(1)], template)
        target = include / "ordpack.h"
        if not target.exists() or target.read_text() != header:
            target.write_text(header)
        for extension in self.extensions:
            extension.include_dirs.insert(0, str(include))
        super().run()


class SdistWithSources(sdist):
    """sdist that also takes the sources the extension is built from: each
    library's sources.txt with the files it lists for any machine and the
    folder's headers, and the root CMakeLists.txt, which holds the version."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        target = Path(base_dir) / "project"
        wanted = [ROOT / "CMakeLists.txt", ROOT / "LICENSE", LIBRARY / "ordpack.h.in"]
        for folder in (LIBRARY, TRACE, PAGE):
            wanted.append(folder / "sources.txt")
            wanted.extend(Path(name) for name in library_sources(folder, every_machine=True))
            wanted.extend(folder.rglob("*.h"))
        for path in sorted(set(wanted)):
            copy = target / path.relative_to(ROOT)
            copy.parent.mkdir(parents=True, exist_ok=True)
            self.copy_file(str(path), str(copy))


extension = Extension(
    "ordpack._ordpack",
    # The traces and the comparison come from the trace library, the
    # worked figure from the page's.
    sources=[str(HERE / "src" / "module.cpp")]
    + library_sources(PAGE)
    + library_sources(TRACE)
    + library_sources(LIBRARY),
    include_dirs=[str(HERE / "src"), str(LIBRARY), str(TRACE), str(PAGE)],
    language="c++",
    extra_compile_args=[
        "-std=c++17",
        "-O3",
        "-Wall",
        "-Wextra",
        "-Wpedantic",
        "-fvisibility=hidden",
        "-fvisibility-inlines-hidden",
    ]
    # As -DORDPACK_WERROR=ON does for the CMake build; CI sets it.
    + (["-Werror"] if os.environ.get("ORDPACK_WERROR") == "ON" else []),
)

setup(
    name="ordpack",
    version="%d.%d.%d" % project_version(),
    description="Order-1 arithmetic-coding compressor with the interface of the bz2 module",
    long_description=(HERE / "README.md").read_text() if (HERE / "README.md").exists() else "",
    long_description_content_type="text/markdown",
    packages=["ordpack"],
    package_data={"ordpack": ["py.typed", "*.pyi"]},
    ext_modules=[extension],
    cmdclass={"build_ext": BuildWithHeader, "sdist": SdistWithSources},
    python_requires=">=3.9",
    zip_safe=False,
)
