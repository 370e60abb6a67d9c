#!/usr/bin/python3
"""Writes the inputs of the decoders' benchmark: about SIZE megabytes of
text in windows-1252 (Latin words, some with accents, in lines) and in
Shift_JIS (kana and common kanji with ASCII punctuation), the same every run.

    bench/encoding_inputs.py DIRECTORY [SIZE]    (default 100)
"""

import os
import random
import sys

directory = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 100
os.makedirs(directory, exist_ok=True)
rng = random.Random(29)

words = ("le la les des une dans pour avec sans être était café crème élève déjà très "
         "über Straße grün schön Mädchen für und der die das año niño señor corazón "
         "naïve façade garçon œuvre — « » “ ” €").split()
with open(os.path.join(directory, "windows-1252.txt"), "wb") as f:
    block = []
    for _ in range(20000):
        block.append(" ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + ".\r\n")
    chunk = "".join(block).encode("cp1252")
    for _ in range(size * 1024 * 1024 // len(chunk) + 1):
        f.write(chunk)

kana = [chr(c) for c in range(0x3041, 0x3094)] + [chr(c) for c in range(0x30A1, 0x30F5)]
kanji = [bytes([lead, trail]).decode("shift_jis") for lead in range(0x88, 0x98)
         for trail in range(0x40, 0xFD) if trail != 0x7F and not (lead == 0x88 and trail < 0x9F)]
with open(os.path.join(directory, "shift_jis.txt"), "wb") as f:
    block = []
    for _ in range(20000):
        line = "".join(rng.choice(kanji) if rng.random() < 0.4 else rng.choice(kana)
                       for _ in range(rng.randint(10, 40)))
        block.append(line + rng.choice(["。", "、", ". ", ", "]) + "\r\n")
    chunk = "".join(block).encode("shift_jis")
    for _ in range(size * 1024 * 1024 // len(chunk) + 1):
        f.write(chunk)
