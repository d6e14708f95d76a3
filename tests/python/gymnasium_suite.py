"""Runs Gymnasium's own vector and utility tests (tests/vector and tests/utils of its release,
unchanged) twice through the gymnasium_swap plugin: over Gymnasium's SyncVectorEnv of stakka.Env
games, then over stakka.VectorEnv. Fails, naming them, if any test that passes over SyncVectorEnv
does not pass over stakka.VectorEnv (tests the plugin skips as AsyncVectorEnv's own are listed).

    gymnasium_suite.py FOLDER   (the folder that holds Gymnasium's tests/)
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SUITES = ("tests/vector", "tests/utils")


def outcomes(report):
    """Every test of a JUnit report by its id: "passed", "failed" or "skipped"."""
    found = {}
    for case in ElementTree.parse(report).iter("testcase"):
        kinds = {child.tag for child in case}
        name = f"{case.get('classname')}::{case.get('name')}"
        found[name] = ("failed" if kinds & {"failure", "error"} else
                       "skipped" if "skipped" in kinds else "passed")
    return found


def run(folder, mode, report):
    environment = dict(os.environ, STAKKA_SWAP=mode)
    # Absolute, since pytest runs in Gymnasium's folder.
    paths = [folder, HERE] + [os.path.abspath(p)
                              for p in environment.get("PYTHONPATH", "").split(":") if p]
    environment["PYTHONPATH"] = ":".join(paths)
    command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p",
               "gymnasium_swap", "--continue-on-collection-errors",
               f"--junitxml={report}", "--rootdir", folder,
               *(os.path.join(folder, suite) for suite in SUITES)]
    done = subprocess.run(command, env=environment, cwd=folder, capture_output=True, text=True)
    lines = done.stdout.strip().splitlines()
    print(f"{mode}: {lines[-1] if lines else done.stderr.strip()}")
    if not os.path.exists(report):
        sys.exit(f"pytest wrote no report ({mode}):\n{done.stdout}\n{done.stderr}")
    return outcomes(report)


def main():
    if len(sys.argv) != 2 or not os.path.isdir(os.path.join(sys.argv[1], "tests", "vector")):
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="stakka-gymnasium-") as scratch:
        reference = run(folder, "sync", os.path.join(scratch, "sync.xml"))
        ours = run(folder, "stakka", os.path.join(scratch, "stakka.xml"))
    passing = sorted(name for name, outcome in reference.items() if outcome == "passed")
    lost = [name for name in passing if ours.get(name) == "failed" or name not in ours]
    excused = [name for name in passing if ours.get(name) == "skipped"]
    print(f"{len(passing)} tests pass over SyncVectorEnv of stakka.Env; over stakka.VectorEnv "
          f"{len(passing) - len(lost) - len(excused)} of them pass, {len(excused)} are "
          f"AsyncVectorEnv's own calls (skipped), {len(lost)} fail")
    for name in excused:
        print(f"  skipped: {name}")
    for name in lost:
        print(f"  FAILS over stakka.VectorEnv: {name}")
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
