#!/usr/bin/env python3
"""Puts resitab.html together: page.html with the style sheet and one script
(the engine Emscripten made, then page.js) inline, and a content security
policy that allows exactly those two by their SHA-256 hashes and nothing
from any network.

usage: assemble.py WEB_DIR ENGINE_JS OUT_HTML
"""
import base64
import hashlib
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    web, engine_js, out = sys.argv[1:4]
    html = open(f"{web}/page.html", encoding="utf-8").read()
    style = "\n" + open(f"{web}/page.css", encoding="utf-8").read()
    script = "\n" + open(engine_js, encoding="utf-8").read() + "\n" + open(f"{web}/page.js", encoding="utf-8").read()
    if "</script" in script.lower() or "</style" in style.lower():
        sys.exit("assemble.py: the script or style sheet holds a closing tag")
    policy = ("default-src 'none'; script-src " + digest(script) + " 'wasm-unsafe-eval'; style-src " +
              digest(style) + "; img-src data:; connect-src 'none'; base-uri 'none'; form-action 'none'")
    for mark in ("@POLICY@", "@STYLE@", "@SCRIPT@"):
        if html.count(mark) != 1:
            sys.exit(f"assemble.py: page.html must hold {mark} once")
    html = html.replace("@POLICY@", policy).replace("@STYLE@", style).replace("@SCRIPT@", script)
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


if __name__ == "__main__":
    main()
