#!/usr/bin/env python3
"""The layer check over include lines: small trees with one fault each, and the real tree."""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("KARTO_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check-layers.py")


def run_check(root):
    result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                            text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def write_tree(root, files):
    for path, includes in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write("#pragma once\n" if path.endswith(".h") else "")
            for target in includes:
                f.write(f'#include "{target}"\n')
            f.write("#include <vector>\n")


# A sound base: every folder includes only what lies below it.
BASE = {
    "engine/table.h": [],
    "engine/table.cpp": ["engine/table.h"],
    "platform/paths.h": ["engine/table.h"],
    "common/settings.h": ["platform/paths.h"],
    "core/mainform.h": ["common/settings.h"],
    "records/formhelpers.h": ["common/settings.h"],
    "records/browse/childwin.h": ["records/formhelpers.h", "core/mainform.h"],
    "records/browse/childwin.cpp": ["records/browse/childwin.h", "records/browse/childlocks.h"],
    "records/browse/childlocks.h": [],
    "records/browse/childlocks.cpp": ["records/browse/childlocks.h"],
    "records/editor/me_768.cpp": ["records/browse/childwin.h"],
    "query/q_baum.cpp": ["core/mainform.h", "q_util.h"],
    "query/q_util.h": [],
    "wizards/wandler.cpp": ["common/settings.h", "platform/paths.h"],
    "wordproc/main.cpp": ["platform/paths.h"],
    "app/main.cpp": ["records/browse/childwin.h", "query/q_util.h"],
}

# Each case: what it adds to (or replaces in) the base, and a line the report must show.
FAULTS = [
    ("upward from the engine", {"engine/table.cpp": ["platform/paths.h"]},
     "engine/table.cpp:1: includes platform/paths.h: engine/ may not depend on platform/"),
    ("common on the program", {"common/settings.cpp": ["core/mainform.h"]},
     "common/settings.cpp:1: includes core/mainform.h: common/ may not depend on core/"),
    ("program on its program block", {"core/startup.cpp": ["app/main.cpp"]},
     "core/startup.cpp:1: includes app/main.cpp: core/ may not depend on app/"),
    ("the library on the program", {"wizards/importrun.cpp": ["records/formhelpers.h"]},
     "wizards/importrun.cpp:1: includes records/formhelpers.h: wizards/ may not depend on records/"),
    ("the program on the library", {"core/sysinfo.h": ["wizards/filterinfo.h"],
                                    "wizards/filterinfo.h": []},
     "core/sysinfo.h:2: includes wizards/filterinfo.h: core/ may not depend on wizards/"),
    ("the word processor on common", {"wordproc/server.cpp": ["common/settings.h"]},
     "wordproc/server.cpp:1: includes common/settings.h: wordproc/ may not depend on common/"),
    ("a source folder on the tests", {"platform/paths.cpp": ["tests/support/temp_dir.h"],
                                      "tests/support/temp_dir.h": []},
     "platform/paths.cpp:1: includes tests/support/temp_dir.h"),
    ("the shared part of a folder on a wing", {"records/formhelpers.cpp": ["records/browse/childlocks.h"]},
     "the shared part of records/ may not depend on its wing records/browse/"),
    ("two wings on each other", {"records/browse/childlocks.cpp": ["records/editor/me_768.h"],
                                 "records/editor/me_768.h": []},
     "cycle between folders: records/browse, records/editor"),
    ("two program folders on each other", {"core/mainform.cpp": ["query/q_util.h"],
                                           "query/q_util.h": ["core/mainform.h"]},
     "cycle between folders: core, query"),
    ("two units of a wing on each other", {"records/browse/childlocks.cpp": ["records/browse/childwin.h"]},
     "cycle between units: records/browse/childlocks, records/browse/childwin"),
    ("an include beside the file", {"records/browse/sortier.cpp": ["../editor/me_768.h"],
                                    "records/editor/me_768.h": ["../browse/sortier.h"],
                                    "records/browse/sortier.h": []},
     "cycle between folders: records/browse, records/editor"),
]


class LayerCheck(unittest.TestCase):
    def check_tree(self, files):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return run_check(root)

    def test_sound_tree_passes(self):
        code, output = self.check_tree(BASE)
        self.assertEqual(code, 0, output)
        self.assertIn("Layer check passed.", output)

    def test_each_fault_fails_and_is_named(self):
        for name, change, expected in FAULTS:
            with self.subTest(name):
                code, output = self.check_tree({**BASE, **change})
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)
                self.assertIn("Layer check failed", output)

    def test_repository_passes(self):
        code, output = run_check(SOURCE_DIR)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
