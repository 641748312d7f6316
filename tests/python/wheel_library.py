# SPDX-License-Identifier: MIT
"""Which module and which libtarnquist a Python took, run by that Python with the folder that an
installed wheel put them in:
    python tests/python/wheel_library.py SITE
Passes (exit 0) when the module is SITE/tarnquist/ and the one library file mapped into this
process (/proc/self/maps) is SITE/tarnquist/libtarnquist.so.1, the file the module loaded: a
library elsewhere (an installed tree's, the build's) that had been taken first, or beside it,
fails. The current folder is left off the import path, so only an installed module is found."""

import os
import sys

sys.path = [folder for folder in sys.path[1:] if folder not in ("", os.getcwd())]
site = os.path.realpath(sys.argv[1])
import tarnquist  # noqa: E402

wanted = os.path.join(site, "tarnquist", "libtarnquist.so.1")
with open("/proc/self/maps") as maps:
    files = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
mapped = sorted({os.path.realpath(path) for path in files if "tarnquist" in os.path.basename(path)})
found = {"module": os.path.realpath(tarnquist.__file__), "loaded": os.path.realpath(tarnquist._lib._name),
         "mapped": mapped}
expected = {"module": os.path.join(site, "tarnquist", "__init__.py"), "loaded": wanted, "mapped": [wanted]}
if found != expected:
    print("found %s, wanted %s" % (found, expected), file=sys.stderr)
    sys.exit(1)
