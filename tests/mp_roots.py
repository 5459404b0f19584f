"""Root finding shared by the mpmath reference scripts in tests/."""


def rising_root(f, lo, hi):
    """The sign change of f in [lo, hi], where f < 0 at lo and f >= 0 at hi:
    200 halvings, so that no start value decides which root is taken."""
    for _ in range(200):
        mid = (lo + hi) / 2
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2
