"""The type stub (resitab/__init__.pyi) says what the module has: the same
public names, every function's and method's parameters with their kinds
and defaults (read from the signature pybind11 puts in each docstring),
properties as properties, the named tuples' fields; and help(resitab)
tells a user what each of them does without another page."""
import ast
import doctest
import inspect
import pathlib
import pydoc

import pytest

import resitab

STUB = pathlib.Path(resitab.__file__).with_name("__init__.pyi")


def stub_tree():
    return ast.parse(STUB.read_text())


def stub_parameters(node):
    """(name, kind, default) of a stub function's parameters, self left out."""
    a = node.args
    out = []
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    for arg, default in zip(positional, defaults):
        out.append((arg.arg, "positional", None if default is None else ast.literal_eval(default)))
    for arg, default in zip(a.kwonlyargs, a.kw_defaults):
        out.append((arg.arg, "keyword", None if default is None else ast.literal_eval(default)))
    return [p for p in out if p[0] != "self"]


def module_parameters(routine):
    """The same, from the signature line pybind11 writes first in a
    docstring: "name(self: X, a: float, *, b: str = 'C') -> Y"."""
    line = routine.__doc__.splitlines()[0]
    inner = line[line.index("(") + 1: line.rindex(") ->")]
    tree = ast.parse(f"def f({_untyped(inner)}): pass").body[0]
    return stub_parameters(tree)


def _untyped(params):
    """The parameter list without its annotations (pybind11's types, such
    as resitab.Curve or numpy.ndarray[...], are no Python to parse)."""
    out, depth, current = [], 0, ""
    for ch in params + ",":
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(current.strip())
            current = ""
        else:
            current += ch
    parts = []
    for p in filter(None, out):
        name, _, rest = p.partition(":")
        default = rest.partition("=")[2].strip() if "=" in rest else (p.partition("=")[2] if "=" in p and ":" not in p else "")
        parts.append(name.strip() + (f"={default}" if default else ""))
    return ", ".join(parts)


def stub_members(class_node):
    members = {}
    for node in class_node.body:
        if isinstance(node, ast.FunctionDef):
            decorators = {getattr(d, "id", getattr(d, "attr", "")) for d in node.decorator_list}
            kind = "property" if "property" in decorators else "method"
            members.setdefault(node.name, (kind, node))  # the first of overloads
        elif isinstance(node, ast.AnnAssign):
            members[node.target.id] = ("field", node)
    return members


def test_the_stub_names_what_the_module_has():
    tree = stub_tree()
    stub_names = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    stub_names |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    assert stub_names - {"_Path"} == set(resitab.__all__) | {"__version__"}
    assert isinstance(resitab.__version__, str)


def test_every_function_has_the_stubs_parameters():
    for node in stub_tree().body:
        if isinstance(node, ast.FunctionDef):
            assert module_parameters(getattr(resitab, node.name)) == stub_parameters(node), node.name


@pytest.mark.parametrize("name", ["Curve", "Catalogue", "Fit", "Tolerance", "Uncertainty"])
def test_every_class_has_the_stubs_members(name):
    node = next(n for n in stub_tree().body if isinstance(n, ast.ClassDef) and n.name == name)
    members = stub_members(node)
    cls = getattr(resitab, name)
    if name in ("Tolerance", "Uncertainty"):
        assert list(members) == list(cls._fields)
        return
    public = {m for m in dir(cls) if not m.startswith("_")}
    assert {m for m in members if not m.startswith("_")} == public
    for member, (kind, fn) in members.items():
        value = inspect.getattr_static(cls, member)
        if kind == "property":
            assert isinstance(value, property), member
        else:
            assert callable(value) and not isinstance(value, property), member
            assert module_parameters(getattr(cls, member)) == stub_parameters(fn), member


def test_help_tells_what_each_thing_does():
    # The examples of help(resitab) give what they show.
    examples = doctest.testmod(resitab._engine)
    assert examples.failed == 0 and examples.attempted >= 4
    page = pydoc.render_doc(resitab, renderer=pydoc.plaintext)
    assert "Resistance thermometers" in page
    for name in resitab.__all__:
        assert name in page
        thing = getattr(resitab, name)
        doc = inspect.getdoc(thing) or ""
        assert len(doc.split()) >= 8, f"{name} has no description"
    for cls in (resitab.Curve, resitab.Catalogue, resitab.Fit):
        for member in (m for m in dir(cls) if not m.startswith("_")):
            doc = inspect.getattr_static(cls, member).__doc__ or ""
            text = doc.split(") -> ", 1)[-1] if "(" in doc.splitlines()[0] else doc
            assert len(text.split()) >= 5, f"{cls.__name__}.{member} has no description"
