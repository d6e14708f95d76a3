"""The package as a user meets it: its version is the project's, every public class, method and
function says what it does, and the type stubs of the compiled part name exactly what it holds.
(The pip installation itself is checked by .ci/run in a virtual environment.)"""

import ast
import importlib.metadata
import inspect
import os
import pathlib

import pytest

import stakka
from stakka import _stakka

PACKAGE = pathlib.Path(stakka.__file__).parent


def test_the_version_is_the_projects():
    assert stakka.__version__ == os.environ["STAKKA_VERSION"]
    try:
        installed = importlib.metadata.version("stakka")
    except importlib.metadata.PackageNotFoundError:
        return  # run from the build folder, not installed
    assert installed == stakka.__version__


def public_members(obj):
    for name, member in vars(obj).items():
        if not name.startswith("_") and (inspect.isfunction(member) or inspect.isclass(member)
                                         or isinstance(member, property)
                                         or type(member).__name__ == "instancemethod"):
            yield name, member


from stakka import _spaces  # noqa: E402  (the stand-ins, documented as Gymnasium's are)

PUBLIC = [getattr(stakka, name) for name in stakka.__all__]
PUBLIC += [obj for name, obj in vars(_spaces).items()
           if not name.startswith("_") and getattr(obj, "__module__", "") == _spaces.__name__]


@pytest.mark.parametrize("obj", PUBLIC, ids=lambda obj: getattr(obj, "__name__", repr(obj)))
def test_every_public_name_says_what_it_is(obj):
    name = getattr(obj, "__name__", repr(obj))
    if not (inspect.isclass(obj) or callable(obj)):
        return  # the constants and the version
    assert (obj.__doc__ or "").strip(), name
    if inspect.isclass(obj):
        for cls in obj.__mro__:
            if cls.__module__.startswith("stakka"):
                for member_name, member in public_members(cls):
                    assert (member.__doc__ or "").strip(), f"{cls.__name__}.{member_name}"
    for method in ("reset", "step", "render", "close"):
        if hasattr(obj, method):
            assert (getattr(obj, method).__doc__ or "").strip(), f"{name}.{method}"


def stub_names(tree):
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def test_the_stubs_name_exactly_what_the_extension_holds():
    assert (PACKAGE / "py.typed").exists()
    tree = ast.parse((PACKAGE / "_stakka.pyi").read_text())
    compiled = {name for name in dir(_stakka) if not name.startswith("__") or name == "__version__"}
    assert stub_names(tree) == compiled
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            cls = getattr(_stakka, node.name)
            stubbed = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
            stubbed |= {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
            own = {name for name in vars(cls) if not name.startswith("__") or name == "__init__"}
            assert stubbed == own, node.name
