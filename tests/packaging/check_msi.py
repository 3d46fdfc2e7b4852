#!/usr/bin/python3
"""Checks the tables of a built Mirvane.msi, read with msitools (msidump, msiinfo, msiextract).

Usage: check_msi.py MSI VERSION UPGRADE_CODE EXE ICON

VERSION and UPGRADE_CODE are what the build put in; EXE and ICON are the program and icon the
package must carry. Every failed check prints one "FAIL: ..." line; the exit status is 1 if
any check failed, 2 if the package cannot be read, 0 otherwise.
"""

import os
import subprocess
import sys
import tempfile
import uuid

# Summary information property ids.
PID_TEMPLATE = 7
PID_PAGECOUNT = 14
PID_WORDCOUNT = 15
WORDCOUNT_COMPRESSED = 2
WORDCOUNT_NO_ELEVATION = 8

COMPONENT_64BIT = 256
UPGRADE_MIGRATE_FEATURES = 1
UPGRADE_ONLY_DETECT = 2
REMOVE_ON_UNINSTALL = 2

# Tables that only describe the program, its shortcut, its icon and its upgrades. Any row in
# another table (registry, services, custom actions, searches, ...) would do something more.
EXPECTED_TABLES = {
    "_SummaryInformation", "_ForceCodepage", "Property", "Directory", "Component", "Feature",
    "FeatureComponents", "File", "MsiFileHash", "Media", "Icon", "Shortcut", "RemoveFile",
    "CreateFolder", "Upgrade", "LaunchCondition", "InstallExecuteSequence", "InstallUISequence",
    "AdminExecuteSequence", "AdminUISequence", "AdvtExecuteSequence",
}


class Checker:
    def __init__(self):
        self.failures = 0
        self.passed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.failures += 1
            print("FAIL: " + message)
        return condition

    def equal(self, what, actual, expected):
        return self.check(actual == expected, "{}: {!r}, expected {!r}".format(what, actual, expected))


def read_idt(path):
    """The rows of an .idt table dump as dicts by column name."""
    with open(path, encoding="utf-8", errors="replace", newline="\n") as f:
        lines = f.read().split("\n")
    columns = lines[0].rstrip("\r").split("\t")
    rows = []
    for line in lines[3:]:
        line = line.rstrip("\r")
        if line:
            rows.append(dict(zip(columns, line.split("\t"))))
    return rows


def msi_guid(text):
    return "{" + str(text).upper() + "}"


def main(argv):
    if len(argv) != 6:
        print("usage: check_msi.py MSI VERSION UPGRADE_CODE EXE ICON", file=sys.stderr)
        return 2
    msi, version, upgrade_code, exe, icon = argv[1:]
    upgrade_code = msi_guid(upgrade_code.strip("{}"))

    with tempfile.TemporaryDirectory() as work:
        tables_dir = os.path.join(work, "tables")
        os.mkdir(tables_dir)
        dump = subprocess.run(["msidump", "-t", "-d", tables_dir, msi], capture_output=True, text=True)
        if dump.returncode != 0:
            print("FAIL: {}: msidump failed: {}".format(msi, dump.stderr.strip()))
            return 2
        tables = {name[:-4]: read_idt(os.path.join(tables_dir, name))
                  for name in os.listdir(tables_dir) if name.endswith(".idt")}
        icon_stream = subprocess.run(["msiinfo", "extract", msi, "Icon.Mirvane.ico"], capture_output=True).stdout
        files_dir = os.path.join(work, "files")
        subprocess.run(["msiextract", "-C", files_dir, msi], capture_output=True)
        extracted = sorted(os.path.relpath(os.path.join(root, name), files_dir)
                           for root, _, names in os.walk(files_dir) for name in names)
        packed_exe = None
        if extracted == ["Programs/Mirvane/Mirvane.exe"]:
            with open(os.path.join(files_dir, extracted[0]), "rb") as f:
                packed_exe = f.read()

    c = Checker()
    table = lambda name: tables.get(name, [])

    summary = {int(row["PropertyId"]): row["Value"] for row in table("_SummaryInformation")}
    c.equal("summary: template (platform;language)", summary.get(PID_TEMPLATE), "x64;1033")
    c.check(int(summary.get(PID_PAGECOUNT, 0)) >= 200, "summary: page count (installer version) below 200, needed for x64")
    word_count = int(summary.get(PID_WORDCOUNT, -1))
    c.equal("summary: word count (long names, compressed, no elevation)", word_count,
            WORDCOUNT_COMPRESSED | WORDCOUNT_NO_ELEVATION)

    properties = {row["Property"]: row["Value"] for row in table("Property")}
    c.equal("property ProductName", properties.get("ProductName"), "Mirvane")
    c.equal("property Manufacturer", properties.get("Manufacturer"), "Tavri")
    c.equal("property ProductVersion", properties.get("ProductVersion"), version)
    c.equal("property UpgradeCode", properties.get("UpgradeCode", "").upper(), upgrade_code)
    c.equal("property ProductCode (derived from the upgrade code and version)",
            properties.get("ProductCode", "").upper(),
            msi_guid(uuid.uuid5(uuid.UUID(upgrade_code), "Mirvane " + version)))
    c.equal("property ProductLanguage", properties.get("ProductLanguage"), "1033")
    # No ALLUSERS means a per-user installation; MSIINSTALLPERUSER matters only with ALLUSERS=2.
    c.equal("property ALLUSERS", properties.get("ALLUSERS", ""), "")
    c.check(properties.get("MSIINSTALLPERUSER", "1") == "1", "property MSIINSTALLPERUSER asks for a per-machine installation")
    c.equal("property ARPPRODUCTICON", properties.get("ARPPRODUCTICON"), "Mirvane.ico")

    icons = {row["Name"] for row in table("Icon")}
    c.equal("Icon table", icons, {"Mirvane.ico"})
    with open(icon, "rb") as f:
        c.check(icon_stream == f.read(), "Icon Mirvane.ico is not {}".format(icon))

    directories = {row["Directory"]: (row["Directory_Parent"], row["DefaultDir"]) for row in table("Directory")}
    c.equal("Directory table", directories, {
        "TARGETDIR": ("", "SourceDir"),
        "LocalAppDataFolder": ("TARGETDIR", "."),
        "UserProgramsFolder": ("LocalAppDataFolder", "Programs"),
        "INSTALLDIR": ("UserProgramsFolder", "Mirvane"),
        "ProgramMenuFolder": ("TARGETDIR", "."),
    })

    components = {row["Component"]: row for row in table("Component")}
    c.equal("components", sorted(components), ["Program", "ProgramsFolder"])
    program = components.get("Program", {})
    c.equal("component Program: folder", program.get("Directory_"), "INSTALLDIR")
    c.equal("component Program: key path", program.get("KeyPath"), "MirvaneExe")
    for name, component in components.items():
        c.check(int(component["Attributes"]) & COMPONENT_64BIT, "component {} is not 64-bit".format(name))
        c.equal("component {}: condition".format(name), component["Condition"], "")
    c.equal("CreateFolder table", [(r["Directory_"], r["Component_"]) for r in table("CreateFolder")],
            [("UserProgramsFolder", "ProgramsFolder")])
    c.equal("features", [(r["Feature"], r["Level"]) for r in table("Feature")], [("Mirvane", "1")])
    c.equal("feature components", sorted(r["Component_"] for r in table("FeatureComponents")), sorted(components))

    files = [(r["File"], r["Component_"], r["FileName"]) for r in table("File")]
    c.equal("File table", files, [("MirvaneExe", "Program", "Mirvane.exe")])
    c.equal("files in the cabinet", extracted, ["Programs/Mirvane/Mirvane.exe"])
    if packed_exe is not None:
        with open(exe, "rb") as f:
            c.check(packed_exe == f.read(), "the packed Mirvane.exe differs from {}".format(exe))
    c.equal("media", [(r["DiskId"], r["Cabinet"]) for r in table("Media")], [("1", "#mirvane.cab")])

    shortcuts = table("Shortcut")
    c.equal("shortcuts", len(shortcuts), 1)
    for shortcut in shortcuts:
        c.equal("shortcut: folder", shortcut["Directory_"], "ProgramMenuFolder")
        c.equal("shortcut: name", shortcut["Name"], "Mirvane")
        c.equal("shortcut: target (not advertised)", shortcut["Target"], "[#MirvaneExe]")
        c.equal("shortcut: icon", shortcut["Icon_"], "Mirvane.ico")
        c.equal("shortcut: working folder", shortcut["WkDir"], "INSTALLDIR")
        c.equal("shortcut: arguments", shortcut["Arguments"], "")

    # Only folders are removed, and only when they are empty.
    c.equal("RemoveFile table", sorted((r["FileName"], r["DirProperty"], r["InstallMode"]) for r in table("RemoveFile")),
            [("", "INSTALLDIR", str(REMOVE_ON_UNINSTALL)), ("", "UserProgramsFolder", str(REMOVE_ON_UNINSTALL))])

    upgrades = table("Upgrade")
    c.check(all(r["UpgradeCode"].upper() == upgrade_code for r in upgrades), "Upgrade table names another upgrade code")
    older = [r for r in upgrades if r["VersionMax"] == version and r["VersionMin"] == ""]
    newer = [r for r in upgrades if r["VersionMin"] == version and r["VersionMax"] == ""]
    c.check(len(upgrades) == 2 and len(older) == 1 and len(newer) == 1,
            "Upgrade table: expected one row for older and one for newer versions, got {}".format(upgrades))
    if older:
        c.check(not int(older[0]["Attributes"]) & UPGRADE_ONLY_DETECT, "older versions are only detected, not removed")
        c.check(int(older[0]["Attributes"]) & UPGRADE_MIGRATE_FEATURES, "older versions' feature states are not migrated")
    if newer:
        c.check(int(newer[0]["Attributes"]) & UPGRADE_ONLY_DETECT, "newer versions would be removed")
        blocker = [r for r in table("LaunchCondition") if newer[0]["ActionProperty"] in r["Condition"]]
        c.check(len(blocker) == 1, "no launch condition stops the package when a newer version is installed")
    c.equal("SecureCustomProperties", sorted(properties.get("SecureCustomProperties", "").split(";")),
            sorted(r["ActionProperty"] for r in upgrades))

    sequence = {r["Action"]: int(r["Sequence"]) for r in table("InstallExecuteSequence")}
    c.check("FindRelatedProducts" in sequence and "RemoveExistingProducts" in sequence,
            "InstallExecuteSequence: FindRelatedProducts or RemoveExistingProducts missing")
    if "RemoveExistingProducts" in sequence:
        # The old version goes before anything is installed, so each file of the new one is copied.
        c.check(sequence.get("InstallValidate", 0) < sequence["RemoveExistingProducts"] < sequence.get("InstallInitialize", 0),
                "RemoveExistingProducts is not between InstallValidate and InstallInitialize")

    for name in sorted(tables):
        if name not in EXPECTED_TABLES:
            c.equal("rows in table {}".format(name), len(tables[name]), 0)

    if c.failures:
        print("{}: {} check(s) failed, {} passed".format(msi, c.failures, c.passed))
        return 1
    print("{}: all {} checks passed (Mirvane {} by Tavri, per-user, upgrade code {})".format(
        msi, c.passed, version, upgrade_code))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
