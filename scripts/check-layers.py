#!/usr/bin/env python3
"""Checks that Camlink's layers depend one way only.

Each folder under camlink/api belongs to a layer; a folder that is not listed takes the layer of its
nearest listed parent (gige/device/stream is part of gige/device). Every #include "..." of every source
is resolved to the folder that holds the header, and the check fails when
  - a lower layer includes a header of a higher one,
  - a folder other than platform includes one of the system headers that only platform may use,
  - a folder other than manager includes the API header (the exported functions): lower layers use
    the types header.
Each fault is printed as "file:line: ..." naming both folders; the exit status is 1 when there is one.

  check-layers.py [--check] [--root DIR]   check the tree under DIR (default: this repository)
  check-layers.py --self-test              show on a copy of the tree that each kind of fault is found
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

# Higher numbers are higher layers; a folder may include its own layer and the ones below.
LAYERS = {
    "manager": 6,
    "gige/interface": 5,
    "varrik": 5,
    "decode": 4,
    "gige/device": 3,
    "network": 2,
    "common": 1,
    "platform": 0,
}
PLATFORM_ONLY = {"sys/socket.h", "poll.h", "ifaddrs.h", "dlfcn.h", "pthread.h"}
API_HEADER = "qz_camera_api.h"
API_FOLDER = "manager"
PUBLIC = "include"  # camlink/include: the public headers, below every layer
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_folder(folder):
    """The listed folder that folder belongs to (itself or its nearest listed parent), or None."""
    parts = folder.split("/")
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in LAYERS:
            return candidate
    return None


def sources(base):
    for directory, dirs, files in os.walk(base):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def check(root):
    """Returns the list of faults of the tree under root."""
    camlink = os.path.join(root, "camlink")
    api = os.path.join(camlink, "api")
    public = os.path.join(camlink, "include")
    if not os.path.isdir(api):
        return ["%s: no camlink/api folder" % root]

    # Header name -> folders (relative to camlink/api, or PUBLIC) that hold one of that name.
    holders = {}
    for path in list(sources(api)) + list(sources(public)):
        folder = PUBLIC if path.startswith(public + os.sep) else os.path.relpath(os.path.dirname(path), api)
        holders.setdefault(os.path.basename(path), set()).add(folder.replace(os.sep, "/"))

    faults = []
    for path in sources(api):
        folder = os.path.relpath(os.path.dirname(path), api).replace(os.sep, "/")
        shown = os.path.relpath(path, root)
        own = layer_folder(folder)
        if own is None:
            faults.append("%s:1: folder %s belongs to no layer (list it in %s)" % (shown, folder, __file__))
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, name = m.group(1) == '"', m.group(2)
            if name in PLATFORM_ONLY and own != "platform":
                faults.append("%s:%d: %s includes <%s>, which only platform may use" % (shown, number, folder, name))
                continue
            if not quoted:
                continue
            base = os.path.basename(name)
            if base == API_HEADER and own != API_FOLDER:
                faults.append("%s:%d: %s includes %s (include/), whose exported functions only %s may call: "
                              "include qz_camera_types.h" % (shown, number, folder, API_HEADER, API_FOLDER))
                continue
            # The compiler looks beside the including file first, then in the include folders.
            if os.path.isfile(os.path.join(os.path.dirname(path), name)):
                target = folder
            else:
                found = sorted(holders.get(base, ()))
                if not found:
                    continue  # a header from outside Camlink
                if len(found) > 1:
                    faults.append("%s:%d: %s includes %s, which %s all hold" % (shown, number, folder, name,
                                                                               ", ".join(found)))
                    continue
                target = found[0]
            if target == PUBLIC:
                continue
            target_layer = layer_folder(target)
            if target_layer is None:
                continue  # reported for the folder's own files
            if LAYERS[target_layer] > LAYERS[own]:
                faults.append("%s:%d: %s (layer %d) includes %s from %s (layer %d), a higher layer" %
                              (shown, number, folder, LAYERS[own], name, target, LAYERS[target_layer]))
    return faults


def self_test(root):
    """Plants one fault of each kind in turn in a copy of the tree and checks that it is reported."""
    plants = [
        # (file to create or extend under camlink/api, line to add, words the fault line must hold)
        ("common/common.cpp", '#include "device_manager.h"', ["common/common.cpp:", "common", "manager"]),
        ("network/ptp_messages.cpp", "#include <poll.h>", ["network/ptp_messages.cpp:", "<poll.h>"]),
        ("gige/device/register_names.cpp", '#include "qz_camera_api.h"',
         ["gige/device/register_names.cpp:", "qz_camera_api.h"]),
        ("gige/device/stream/frame_copy.cpp", '#include "datafuse_api.h"',
         ["gige/device/stream/frame_copy.cpp:1:", "gige/device/stream", "decode"]),
        ("gige/interface/parts/stream_part.cpp", '#include "interface_varrik.h"', None),
        ("future_layer/thing.cpp", "", ["future_layer", "no layer"]),
    ]
    with tempfile.TemporaryDirectory(prefix="check-layers-") as tmp:
        shutil.copytree(os.path.join(root, "camlink", "api"), os.path.join(tmp, "camlink", "api"))
        shutil.copytree(os.path.join(root, "camlink", "include"), os.path.join(tmp, "camlink", "include"))
        failures = []
        # Faults the tree has already are the plain check's business; each plant must add its own.
        baseline = set(check(tmp))
        for relative, line, expected in plants:
            path = os.path.join(tmp, "camlink", "api", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            before = open(path, encoding="utf-8").read() if os.path.exists(path) else None
            with open(path, "w", encoding="utf-8") as f:
                # A planted include goes first, so that the fault's line number is known for new files.
                f.write(line + "\n" + (before or ""))
            faults = [fault for fault in check(tmp) if fault not in baseline]
            if expected is None:
                if faults:
                    failures.append("%s: a same-layer include was refused: %s" % (relative, faults))
            elif not any(all(word in fault for word in expected) for fault in faults):
                failures.append("%s: planted '%s' not reported as %s; got %s" % (relative, line, expected, faults))
            if before is None:
                os.remove(path)
            else:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(before)
    for failure in failures:
        print("self-test: " + failure)
    print("self-test: %d planted faults, %d not found as expected" % (len(plants), len(failures)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--check", action="store_true", help="check the tree (the default)")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.root)
    faults = check(args.root)
    for fault in faults:
        print(fault)
    print("%d layering fault%s" % (len(faults), "" if len(faults) == 1 else "s"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
