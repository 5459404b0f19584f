# The resitab package: the engine is the extension module resitab._engine;
# its docstring is the package's (help(resitab)).
from resitab._engine import (
    Catalogue,
    Curve,
    Fit,
    Tolerance,
    Uncertainty,
    __doc__,
    __version__,
    catalogue,
    curve,
    cvd,
    fit_cvd,
    fit_its90,
    its90,
)

__all__ = [
    "Catalogue",
    "Curve",
    "Fit",
    "Tolerance",
    "Uncertainty",
    "catalogue",
    "curve",
    "cvd",
    "fit_cvd",
    "fit_its90",
    "its90",
]
