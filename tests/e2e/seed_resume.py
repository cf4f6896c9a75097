#!/usr/bin/env python3
"""Puts a resume entry into the app's preference file between two runs, as
the player leaves it: "The Glass Orchard", episode 3, closed at 41 %.

    seed_resume.py PREFERENCES_INI
"""
import json
import sys
import time

path = sys.argv[1]
entry = {
    "contentId": "the-glass-orchard-s1e3", "title": "The Glass Orchard", "contentKind": "series",
    "slug": "the-glass-orchard",
    "posterUrl": "http://127.0.0.1:47080/images/poster/the-glass-orchard.jpg",
    "backdropUrl": "http://127.0.0.1:47080/images/backdrop/the-glass-orchard.jpg",
    "isAdult": False, "isPremium": True, "positionMs": 1107000, "durationMs": 2700000,
    "updatedAtMs": int(time.time() * 1000), "episodeId": "the-glass-orchard-s1e3",
    "episodeTitle": "Frost on the Branches", "episodeNumber": 3, "videoSource": None,
}
text = json.dumps(entry, separators=(",", ":")).replace("\\", "\\\\").replace('"', '\\"')
line = 'kivo_last_watched="%s"\n' % text
lines = [l for l in open(path).read().splitlines(True) if not l.startswith("kivo_last_watched=")]
if "[General]\n" in lines:
    lines.insert(lines.index("[General]\n") + 1, line)
else:
    lines = ["[General]\n", line, "\n"] + lines
open(path, "w").write("".join(lines))
