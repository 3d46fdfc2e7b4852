#!/usr/bin/python3
"""Checks the PE headers, imports and embedded resources of a built Mirvane.exe.

Usage: check_exe.py [--imports] EXE

With --imports, only the imports are checked: that the executable needs no DLL but Windows's
own (CI checks so the exe MSYS2's MinGW-w64 builds on Windows, whose own DLLs are on the PATH
there and would otherwise go unnoticed). Every failed check prints one "FAIL: ..." line; the exit status is 1 if any
check failed, 2 if the file cannot be read as a PE image, 0 otherwise.
"""

import struct
import sys
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    sys.exit("check_exe.py: the pefile module is missing (Debian: python3-pefile; run with /usr/bin/python3)")

LANG_EN_US = 0x0409
CODEPAGE_UNICODE = 0x04B0

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]

ALLOWED_DLLS = {
    "kernel32.dll",
    "user32.dll",
    "gdi32.dll",
    "shell32.dll",
    "ole32.dll",
    "oleaut32.dll",
    "advapi32.dll",
    "msvcrt.dll",
    "comctl32.dll",
    "comdlg32.dll",
    "shlwapi.dll",
    "uxtheme.dll",
    "dwmapi.dll",
    "shcore.dll",
    "version.dll",
    "ws2_32.dll",
    "bcrypt.dll",
    "crypt32.dll",
    "userenv.dll",
    "ntdll.dll",
    "imm32.dll",
    "winmm.dll",
    "uuid.dll",
}
ALLOWED_DLL_PREFIXES = ("api-ms-win-crt-", "api-ms-win-core-")

VERSION_FIXED = [
    # (attribute of VS_FIXEDFILEINFO, expected value, shown as)
    ("Signature", 0xFEEF04BD, "0x{:08X}"),
    ("FileVersionMS", 0x00010000, "0x{:08X}"),
    ("FileVersionLS", 0x00000000, "0x{:08X}"),
    ("ProductVersionMS", 0x00010000, "0x{:08X}"),
    ("ProductVersionLS", 0x00000000, "0x{:08X}"),
    ("FileFlagsMask", 0x3F, "0x{:X}"),
    ("FileFlags", 0, "0x{:X}"),
    ("FileOS", 0x40004, "0x{:X}"),
    ("FileType", 1, "{}"),
    ("FileSubtype", 0, "{}"),
    ("FileDateMS", 0, "{}"),
    ("FileDateLS", 0, "{}"),
]

VERSION_STRINGS = [
    ("CompanyName", "Tavri"),
    ("FileDescription", "Mirvane"),
    ("FileVersion", "1.0.0.0"),
    ("InternalName", "Mirvane"),
    ("LegalCopyright", None),  # checked separately: non-empty, starts with "Copyright"
    ("OriginalFilename", "Mirvane.exe"),
    ("ProductName", "Mirvane"),
    ("ProductVersion", "1.0.0.0"),
]

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT_V1 = "urn:schemas-microsoft-com:compatibility.v1"
WS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
WIN10_ID = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Checker:
    def __init__(self):
        self.failures = []
        self.passed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.failures.append(message)
            print("FAIL: " + message)
        return condition

    def equal(self, what, actual, expected, fmt="{!r}"):
        return self.check(
            actual == expected,
            "{}: is {}, expected {}".format(
                what,
                fmt.format(actual) if actual is not None else "missing",
                fmt.format(expected),
            ),
        )


def res_key(key):
    """Sort key for resource type/name keys: numeric ids first, in numeric order."""
    return (1, 0, key) if isinstance(key, str) else (0, key, "")


def resource_tree(pe):
    """{type id: {name id: [(language id, data bytes)]}} for id-named resources."""
    tree = {}
    names = []  # string-named entries, reported as failures
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return tree, names
    for type_entry in root.entries:
        type_key = type_entry.id if type_entry.name is None else str(type_entry.name)
        for name_entry in getattr(type_entry, "directory", None).entries:
            name_key = name_entry.id if name_entry.name is None else str(name_entry.name)
            if isinstance(type_key, str) or isinstance(name_key, str):
                names.append((type_key, name_key))
            for lang_entry in name_entry.directory.entries:
                data_entry = lang_entry.data.struct
                data = pe.get_data(data_entry.OffsetToData, data_entry.Size)
                tree.setdefault(type_key, {}).setdefault(name_key, []).append((lang_entry.id, data))
    return tree, names


def check_headers(c, pe):
    c.equal("machine", pe.FILE_HEADER.Machine, 0x8664, "0x{:04X}")
    c.equal("optional header magic (PE32+)", pe.OPTIONAL_HEADER.Magic, 0x20B, "0x{:03X}")
    c.equal("subsystem (2 = Windows GUI)", pe.OPTIONAL_HEADER.Subsystem, 2)


def check_imports(c, pe):
    dlls = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dlls.append(entry.dll.decode("ascii", "replace"))
    for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []):
        dlls.append(entry.dll.decode("ascii", "replace"))
    print("imports: " + (", ".join(dlls) if dlls else "(none)"))
    c.check(dlls, "imports: the executable imports no DLL at all")
    for dll in dlls:
        low = dll.lower()
        c.check(
            low in ALLOWED_DLLS or low.startswith(ALLOWED_DLL_PREFIXES),
            "imports: {} is not a Windows system DLL (a runtime DLL that should be linked statically?)".format(dll),
        )


def png_header(data):
    """(width, height, bit depth, colour type) from a PNG's IHDR, or None."""
    if len(data) < 33 or not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        return None
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def check_icons(c, tree):
    groups = tree.get(RT_GROUP_ICON, {})
    icons = tree.get(RT_ICON, {})
    if not c.check(1 in groups, "icon group: RT_GROUP_ICON id 1 is missing"):
        return
    c.equal("icon group: number of RT_GROUP_ICON resources", sorted(groups, key=res_key), [1])
    data = groups[1][0][1]
    if not c.check(len(data) >= 6, "icon group 1: truncated header ({} bytes)".format(len(data))):
        return
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    c.equal("icon group 1: reserved", reserved, 0)
    c.equal("icon group 1: type (1 = icon)", kind, 1)
    c.equal("icon group 1: entry count", count, len(ICON_SIZES))
    if not c.check(len(data) >= 6 + 14 * count, "icon group 1: truncated entries ({} bytes for {} entries)".format(len(data), count)):
        return
    entries = [struct.unpack("<BBBBHHIH", data[6 + 14 * i : 20 + 14 * i]) for i in range(count)]
    ids = [e[7] for e in entries]
    c.equal("icon group 1: RT_ICON ids", ids, list(range(1, len(ICON_SIZES) + 1)))
    sizes = [e[0] or 256 for e in entries]
    c.equal("icon group 1: sizes", sizes, ICON_SIZES)
    c.equal("icon RT_ICON ids present", sorted(icons, key=res_key), list(range(1, len(ICON_SIZES) + 1)))

    for index, (width, height, colours, res, planes, bits, nbytes, icon_id) in enumerate(entries):
        expected = ICON_SIZES[index] if index < len(ICON_SIZES) else None
        label = "icon group 1 entry {} (id {})".format(index + 1, icon_id)
        if expected is not None:
            stored = 0 if expected == 256 else expected
            c.equal(label + ": width byte", width, stored)
            c.equal(label + ": height byte", height, stored)
        c.equal(label + ": colour count", colours, 0)
        c.equal(label + ": reserved", res, 0)
        c.equal(label + ": planes", planes, 1)
        c.equal(label + ": bit count", bits, 32)
        if not c.check(icon_id in icons, label + ": RT_ICON {} is missing".format(icon_id)):
            continue
        image = icons[icon_id][0][1]
        c.equal(label + ": byte count (directory vs RT_ICON size)", nbytes, len(image))
        header = png_header(image)
        if not c.check(header is not None, label + ": RT_ICON {} is not a PNG image".format(icon_id)):
            continue
        png_w, png_h, depth, colour = header
        size = width or 256
        c.equal(label + ": PNG width", png_w, size)
        c.equal(label + ": PNG height", png_h, (height or 256))
        c.equal(label + ": PNG bit depth", depth, 8)
        c.equal(label + ": PNG colour type (6 = RGBA)", colour, 6)


def check_version(c, pe, tree):
    versions = tree.get(RT_VERSION, {})
    c.check(1 in versions, "version: RT_VERSION id 1 is missing")
    c.equal("version: RT_VERSION ids", sorted(versions, key=res_key), [1])

    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not c.check(fixed, "version: VS_FIXEDFILEINFO is missing"):
        return
    fixed = fixed[0]
    for attr, expected, fmt in VERSION_FIXED:
        c.equal("version: " + attr, getattr(fixed, attr, None), expected, fmt)

    tables = []
    translations = []
    for info_list in getattr(pe, "FileInfo", []):
        for info in info_list:
            key = info.Key.decode("ascii", "replace") if isinstance(info.Key, bytes) else info.Key
            if key == "StringFileInfo":
                tables.extend(info.StringTable)
            elif key == "VarFileInfo":
                for var in info.Var:
                    for name, value in var.entry.items():
                        name = name.decode("ascii", "replace") if isinstance(name, bytes) else name
                        if name == "Translation":
                            translations.append(value)

    lang_ids = [t.LangID.decode("ascii", "replace") if isinstance(t.LangID, bytes) else t.LangID for t in tables]
    c.equal("version: string tables", [l.upper() for l in lang_ids], ["040904B0"])
    if tables:
        entries = [
            (
                k.decode("utf-8", "replace") if isinstance(k, bytes) else k,
                v.decode("utf-8", "replace") if isinstance(v, bytes) else v,
            )
            for k, v in tables[0].entries.items()
        ]
        c.equal("version: string names in order", [k for k, _ in entries], [k for k, _ in VERSION_STRINGS])
        values = dict(entries)
        for key, expected in VERSION_STRINGS:
            if expected is None:
                continue
            c.equal("version: " + key, values.get(key), expected)
        copyright_text = values.get("LegalCopyright")
        c.check(
            bool(copyright_text) and copyright_text.startswith("Copyright"),
            "version: LegalCopyright is {!r}, expected a notice starting with 'Copyright'".format(copyright_text),
        )
        if copyright_text:
            print("LegalCopyright: " + copyright_text)

    # pefile renders the Translation pairs as "0xLANG 0xCODEPAGE" strings.
    c.equal("version: Translation", [t.lower() for t in translations], ["0x0409 0x04b0"])


def check_manifest(c, tree):
    manifests = tree.get(RT_MANIFEST, {})
    c.equal("manifest: RT_MANIFEST ids", sorted(manifests, key=res_key), [1])
    if 1 not in manifests:
        return
    data = manifests[1][0][1]
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as e:
        c.check(False, "manifest: not valid UTF-8 ({})".format(e))
        return
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        c.check(False, "manifest: not well-formed XML ({})".format(e))
        return

    def q(ns, tag):
        return "{%s}%s" % (ns, tag)

    def one(parent, path, what):
        found = parent.findall(path) if parent is not None else []
        c.check(len(found) == 1, "manifest: expected exactly one {}, found {}".format(what, len(found)))
        return found[0] if found else None

    def attrs(element, what, expected):
        if element is None:
            return
        for name, value in expected.items():
            c.equal("manifest: {} @{}".format(what, name), element.get(name), value)

    c.equal("manifest: root element", root.tag, q(ASM_V1, "assembly"))
    c.equal("manifest: assembly @manifestVersion", root.get("manifestVersion"), "1.0")

    identity = one(root, q(ASM_V1, "assemblyIdentity"), "assembly/assemblyIdentity")
    attrs(identity, "assemblyIdentity", {
        "type": "win32",
        "name": "org.tavri.mirvane",
        "version": "1.0.0.0",
        "processorArchitecture": "*",
    })

    description = one(root, q(ASM_V1, "description"), "assembly/description")
    if description is not None:
        c.equal("manifest: description", (description.text or "").strip(), "Mirvane")

    dep = one(
        root,
        "/".join([q(ASM_V1, "dependency"), q(ASM_V1, "dependentAssembly"), q(ASM_V1, "assemblyIdentity")]),
        "dependency/dependentAssembly/assemblyIdentity",
    )
    attrs(dep, "Common-Controls dependency", {
        "type": "win32",
        "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0",
        "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df",
        "language": "*",
    })

    level = one(
        root,
        "/".join([q(ASM_V3, "trustInfo"), q(ASM_V3, "security"), q(ASM_V3, "requestedPrivileges"),
                  q(ASM_V3, "requestedExecutionLevel")]),
        "trustInfo/security/requestedPrivileges/requestedExecutionLevel (asm.v3)",
    )
    attrs(level, "requestedExecutionLevel", {"level": "asInvoker", "uiAccess": "false"})

    supported = root.findall("/".join([q(COMPAT_V1, "compatibility"), q(COMPAT_V1, "application"),
                                       q(COMPAT_V1, "supportedOS")]))
    c.equal("manifest: supportedOS Ids", [s.get("Id") for s in supported], [WIN10_ID])
    c.equal("manifest: supportedOS elements anywhere", len(list(root.iter(q(COMPAT_V1, "supportedOS")))), 1)

    settings = one(root, "/".join([q(ASM_V3, "application"), q(ASM_V3, "windowsSettings")]),
                   "application/windowsSettings (asm.v3)")
    dpi_aware = one(settings, q(WS_2005, "dpiAware"), "windowsSettings/dpiAware (SMI/2005)")
    if dpi_aware is not None:
        c.equal("manifest: dpiAware", (dpi_aware.text or "").strip(), "true/pm")
    dpi_awareness = one(settings, q(WS_2016, "dpiAwareness"), "windowsSettings/dpiAwareness (SMI/2016)")
    if dpi_awareness is not None:
        c.equal("manifest: dpiAwareness", (dpi_awareness.text or "").strip(), "PerMonitorV2, PerMonitor")


def check_languages(c, tree, string_names):
    for type_key, name_key in string_names:
        c.check(False, "resources: type {} name {} is named by a string, expected numeric ids".format(type_key, name_key))
    for type_key in sorted(tree, key=res_key):
        for name_key in sorted(tree[type_key], key=res_key):
            langs = [lang for lang, _ in tree[type_key][name_key]]
            c.equal(
                "resources: languages of type {} id {}".format(type_key, name_key),
                ["0x%04X" % l for l in langs],
                ["0x%04X" % LANG_EN_US],
            )
    print("resource types: " + ", ".join(str(t) for t in sorted(tree, key=res_key)))


def main(argv):
    imports_only = argv[1:2] == ["--imports"]
    if len(argv) != 2 + imports_only:
        print("usage: check_exe.py [--imports] EXE", file=sys.stderr)
        return 2
    path = argv[-1]
    try:
        pe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as e:
        print("FAIL: {}: cannot read as a PE image: {}".format(path, e))
        return 2

    c = Checker()
    if not imports_only:
        check_headers(c, pe)
    check_imports(c, pe)
    if imports_only:
        if c.failures:
            return 1
        print("{}: imports only Windows system DLLs".format(path))
        return 0
    tree, string_names = resource_tree(pe)
    if c.check(tree, "resources: the executable has no resources"):
        check_icons(c, tree)
        check_version(c, pe, tree)
        check_manifest(c, tree)
        check_languages(c, tree, string_names)

    if c.failures:
        print("{}: {} check(s) failed, {} passed".format(path, len(c.failures), c.passed))
        return 1
    print("{}: all {} checks passed (x64 GUI, system imports only, {} icon images, version 1.0.0.0, manifest, en-US)".format(
        path, c.passed, len(ICON_SIZES)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
