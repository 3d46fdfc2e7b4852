"""Checks that the Visual Studio build's settings agree with the CI workflow and docs/building.md:
no preset names a Visual Studio version (CMake then takes the newest one installed, so a runner
or PC with only a newer Visual Studio still configures); the msvc preset's exe is where the
workflow uploads it from and the building document says it is; that document's commands are the
workflow's; and vcpkg.json's baseline is a full commit that it names.

usage: check_windows_build.py SOURCE_FOLDER"""
import json
import os
import re
import sys


def read(source, name):
    with open(os.path.join(source, name), encoding="utf-8") as file:
        return file.read()


def problems(source):
    presets = json.loads(read(source, "CMakePresets.json"))
    workflow = read(source, ".github/workflows/ci.yml")
    building = read(source, "docs/building.md")
    manifest = json.loads(read(source, "vcpkg.json"))
    found = []

    for preset in presets["configurePresets"]:
        if preset.get("generator", "").startswith("Visual Studio"):
            found.append(f"preset {preset['name']} names the generator {preset['generator']!r}: "
                         "a machine without that Visual Studio cannot configure it")

    configure = next(preset for preset in presets["configurePresets"] if preset["name"] == "msvc")
    build = next(preset for preset in presets["buildPresets"] if preset["name"] == "msvc")
    # Visual Studio's generators put each configuration's exe in a folder of its own.
    exe = f"{configure['binaryDir'].removeprefix('${sourceDir}/')}/bin/{build['configuration']}/Mirvane.exe"
    if exe not in workflow:
        found.append(f"the workflow does not upload the msvc preset's exe {exe}")
    if exe.replace("/", "\\") not in building:
        found.append(f"docs/building.md does not name the msvc preset's exe {exe.replace('/', chr(92))}")

    for command in re.findall(r"`((?:cmake|ctest) [^`]*--preset msvc[^`]*)`", building):
        if command not in workflow:
            found.append(f"docs/building.md's command {command!r} is not the workflow's")

    baseline = manifest.get("builtin-baseline", "")
    if not re.fullmatch(r"[0-9a-f]{40}", baseline):
        found.append(f"vcpkg.json's builtin-baseline {baseline!r} is not a full 40-hex commit")
    elif baseline not in building:
        found.append(f"docs/building.md does not name vcpkg.json's builtin-baseline {baseline}")
    return found


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__.rsplit("\n", 1)[-1])
    found = problems(argv[1])
    for problem in found:
        print("FAIL: " + problem)
    if not found:
        print("the msvc preset names no Visual Studio version; its exe, commands and vcpkg baseline agree "
              "with the workflow and docs/building.md")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
