#!/usr/bin/env python3
"""The dynamic symbol table of libwandler.so: its entries, and nothing of its inside."""
import os
import subprocess
import unittest

LIBRARY = os.environ.get("WANDLER_LIBRARY", "")
# The entries that the headers declare with WANDLER_EXPORT (as the build found them, by commas).
DECLARED = [name for name in os.environ.get("WANDLER_ENTRIES", "").split(",") if name]
# The entries the program looks up in every version of the library.
REQUIRED = ["GETDLLVERSION", "GETFILTERCOUNT", "GETFILTERCAPACITIES"]
# What the toolchain puts into every shared object's table.
TOOLCHAIN = {"_init", "_fini", "__bss_start", "_edata", "_end"}


def defined_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                         check=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            symbols[parts[2]] = parts[1]
    return symbols


class WandlerExports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.symbols = defined_symbols(LIBRARY)

    def test_every_entry_is_an_exported_function(self):
        for name in REQUIRED + DECLARED:
            with self.subTest(name):
                self.assertEqual(self.symbols.get(name), "T", f"{name} not exported as a function")

    def test_nothing_else_is_exported(self):
        extra = sorted(set(self.symbols) - set(REQUIRED) - set(DECLARED) - TOOLCHAIN)
        self.assertEqual(extra, [], f"{len(extra)} symbols beyond the entries, e.g. {extra[:10]}")


if __name__ == "__main__":
    unittest.main()
