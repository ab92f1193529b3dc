#!/usr/bin/env python3
"""Checks that every include of the program's sources points down the layers.

The layers, lowest first; a file may include its own layer and the layers
before it, never one after it:

  jadro, platforma, siet, video, kiosk, sprava, podpora, plocha,
  aktualizacie, aplikacia

Two further rules:
- the ground floor reaches the platform only through its interfaces: the
  headers at the top of src/platforma/, which themselves include nothing of
  the program but each other;
- only the composition root (src/aplikacia/) and the GTK shell itself
  include src/platforma/gtk/, so nothing else links GTK.

Usage: vrstvy.py ROOT   (ROOT holds src/ and video/; exit 1 on a violation)
"""
import pathlib
import re
import sys

VRSTVY = ["jadro", "platforma", "siet", "video", "kiosk", "sprava", "podpora", "plocha",
          "aktualizacie", "aplikacia"]
PORADIE = {v: i for i, v in enumerate(VRSTVY)}
PRIPONY = {".cpp", ".hpp", ".h", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Headers of a layer that are not named by their folder.
HLAVICKY = {"tv_video.h": "video"}


def vrstva_cesty(cesta: str):
    """The layer an include path names, or None for one outside the layers."""
    if cesta in HLAVICKY:
        return HLAVICKY[cesta]
    prva = cesta.split("/", 1)[0]
    return prva if prva in PORADIE and "/" in cesta else None


def main(koren: pathlib.Path) -> int:
    chyby = []
    subory = []
    for zdroj, vrstva_zdroja in [(koren / "src", None), (koren / "video", "video")]:
        for p in sorted(zdroj.rglob("*")):
            if p.suffix not in PRIPONY:
                continue
            if vrstva_zdroja:
                vrstva = vrstva_zdroja
            else:
                rel = p.relative_to(zdroj).parts
                if len(rel) < 2 or rel[0] not in PORADIE:
                    continue
                vrstva = rel[0]
            subory.append((p, p.relative_to(koren).as_posix(), vrstva))

    for p, meno, vrstva in subory:
        rozhranie = meno.startswith("src/platforma/") and meno.count("/") == 2 and p.suffix == ".hpp"
        for c, inc in enumerate(INCLUDE.findall(p.read_text(encoding="utf-8")), 1):
            cielova = vrstva_cesty(inc)
            if cielova is None:
                continue
            if inc.startswith("platforma/gtk/") and not (meno.startswith("src/platforma/gtk/")
                                                         or vrstva == "aplikacia"):
                chyby.append(f"{meno}: includes \"{inc}\": only the composition root reaches the GTK shell")
                continue
            if rozhranie and not (cielova == "platforma" and inc.count("/") == 1):
                chyby.append(f"{meno}: a platform interface includes \"{inc}\"")
                continue
            if vrstva == "jadro" and cielova == "platforma" and inc.count("/") == 1:
                continue  # the ground floor reaches the platform's interfaces
            if PORADIE[cielova] > PORADIE[vrstva]:
                chyby.append(f"{meno}: includes \"{inc}\": layer {vrstva} may not reach {cielova} above it")
    for ch in chyby:
        print(ch)
    if chyby:
        print(f"{len(chyby)} include(s) point the wrong way")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(pathlib.Path(sys.argv[1])))
