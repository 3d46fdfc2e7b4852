#!/usr/bin/env python3
"""check_deb.py DEB PROJECT_VERSION SOURCE_DIR: checks the Debian package's control fields,
its control and data members (paths, types, modes, owner root), the icons against the
project's own images, the translations (a catalog for every language of po/LINGUAS, and the
desktop entry and AppStream metadata translated from it), and that the desktop entry, AppStream
metadata, changelog and Depends agree with the package. Prints one line per broken check and exits 1 if there is any."""
import configparser
import gettext
import gzip
import hashlib
import io
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

PACKAGE = "mirvane"
APP_ID = "org.tavri.Mirvane"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DOC = f"usr/share/doc/{PACKAGE}"
ICONS = "usr/share/icons/hicolor"

# Every file of the package and its mode; the folders are exactly their parents, 0755.
FILES = {
    "usr/bin/mirvane": 0o755,
    f"usr/share/applications/{APP_ID}.desktop": 0o644,
    f"usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
    f"{ICONS}/scalable/apps/{APP_ID}.svg": 0o644,
    "usr/share/man/man1/mirvane.1.gz": 0o644,
    f"{DOC}/copyright": 0o644,
    f"{DOC}/changelog.gz": 0o644,
    **{f"{ICONS}/{size}x{size}/apps/{APP_ID}.png": 0o644 for size in ICON_SIZES},
}
# Only these in the control archive: no maintainer scripts, so installing and removing run
# nothing, and no user's folder can be touched.
CONTROL_MEMBERS = {"control", "md5sums"}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def members(archive):
    """{path without './': (TarInfo, bytes or None)} of a tar archive's contents."""
    result = {}
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        for info in tar:
            path = info.name.removeprefix("./").rstrip("/")
            if path not in ("", "."):
                result[path] = (info, tar.extractfile(info).read() if info.isfile() else None)
    return result


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def dependency_names(depends):
    return {re.match(r"[a-z0-9][a-z0-9+.-]+", item.strip()).group(0) for item in depends.split(",") if item.strip()}


def needed_packages(program):
    """The installed packages that hold the shared libraries the program links."""
    needed = re.findall(rb"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "-d", program))
    multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").decode().strip()
    owners = set()
    for library in needed:
        for line in run("dpkg-query", "-S", f"*/{multiarch}/{library.decode()}").decode().splitlines():
            owners.update(name.split(":")[0] for name in line.split(": ")[0].split(", "))
    return owners


def check_control(deb, version, errors):
    fields = dict(re.findall(r"^(\S+): (.*)$", run("dpkg-deb", "-f", deb).decode(), re.MULTILINE))
    architecture = run("dpkg", "--print-architecture").decode().strip()
    expected = {"Package": PACKAGE, "Version": version, "Architecture": architecture, "Priority": "optional",
                "Recommends": "hunspell-en-us"}
    for field, value in expected.items():
        if fields.get(field) != value:
            errors.append(f"{field}: {fields.get(field)!r}, expected {value!r}")
    patterns = {"Maintainer": r"[^<>]+ <[^@\s<>]+@[^@\s<>]+\.[a-z]+>", "Section": r"([a-z-]+/)?web",
                "Homepage": r"https://\S+/", "Installed-Size": r"[1-9][0-9]*", "Description": r"\S.{9,79}"}
    for field, pattern in patterns.items():
        if not re.fullmatch(pattern, fields.get(field, "")):
            errors.append(f"{field}: {fields.get(field)!r} is not of the form {pattern}")
    if not re.search(r"^Description: .*\n( \S.*\n)+", run("dpkg-deb", "-I", deb, "control").decode(), re.MULTILINE):
        errors.append("Description has no extended description")
    return fields


def languages(source):
    return [line.strip() for line in (source / "po/LINGUAS").read_text().splitlines()
            if line.strip() and not line.startswith("#")]


def catalog(language):
    return f"usr/share/locale/{language}/LC_MESSAGES/{PACKAGE}.mo"


def check_members(control, data, files, errors):
    if set(control) != CONTROL_MEMBERS:
        errors.append(f"control members {sorted(control)}, expected {sorted(CONTROL_MEMBERS)}")
    folders = {str(parent) for path in files for parent in Path(path).parents if str(parent) != "."}
    expected = {**files, **{folder: 0o755 for folder in folders}}
    for path in sorted(set(data) | set(expected)):
        if path not in data:
            errors.append(f"{path}: missing")
            continue
        info, _ = data[path]
        kind = "folder" if path in folders else "file"
        if path not in expected:
            errors.append(f"{path}: not expected in the package")
        elif not (info.isdir() if kind == "folder" else info.isfile()):
            errors.append(f"{path}: not a {kind}")
        elif info.mode != expected[path]:
            errors.append(f"{path}: mode {info.mode:04o}, expected {expected[path]:04o}")
        if (info.uid, info.gid, info.uname, info.gname) != (0, 0, "root", "root"):
            errors.append(f"{path}: owned by {info.uname}:{info.gname} ({info.uid}:{info.gid}), expected root:root")
    md5sums = control.get("md5sums", (None, b""))[1].decode()
    listed = {path: digest for digest, path in (line.split(maxsplit=1) for line in md5sums.splitlines())}
    actual = {path: hashlib.md5(body).hexdigest() for path, (info, body) in data.items() if info.isfile()}
    if listed != actual:
        errors.append("md5sums does not list every file with its checksum")


def check_icons(contents, source, errors):
    """The icons are the project's own images, each of the size its folder says."""
    for size in ICON_SIZES:
        path = f"{ICONS}/{size}x{size}/apps/{APP_ID}.png"
        image = source / f"resources/icons/mirvane-{size}.png"
        body = contents.get(path, b"")
        if png_size(body) != (size, size):
            errors.append(f"{path}: a PNG of {png_size(body)}, expected ({size}, {size})")
        if body != image.read_bytes():
            errors.append(f"{path}: not {image.relative_to(source)}")
    if contents.get(f"{ICONS}/scalable/apps/{APP_ID}.svg") != (source / "resources/icon.svg").read_bytes():
        errors.append("the scalable icon is not resources/icon.svg")


def desktop_entry(contents):
    """The packaged desktop entry's keys (translations as "Comment[de]")."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read_string(contents.get(f"usr/share/applications/{APP_ID}.desktop", b"").decode())
    return dict(entry["Desktop Entry"]) if entry.has_section("Desktop Entry") else {}


def metadata(contents):
    return ElementTree.fromstring(contents.get(f"usr/share/metainfo/{APP_ID}.metainfo.xml", b"<x/>"))


def check_metadata(contents, version, errors):
    """The desktop entry names what the package holds, AppStream launches that entry, and the
    newest release and changelog entry are this version."""
    keys = desktop_entry(contents)
    if (keys.get("Name"), keys.get("Icon"), keys.get("StartupWMClass")) != ("Mirvane", APP_ID, APP_ID):
        errors.append(f"desktop entry: Name {keys.get('Name')!r}, Icon {keys.get('Icon')!r}, "
                      f"StartupWMClass {keys.get('StartupWMClass')!r}")
    program = keys.get("Exec", "").split(" ")[0]
    if f"usr/bin/{program}" not in contents or f"usr/share/man/man1/{program}.1.gz" not in contents:
        errors.append(f"desktop entry: Exec {keys.get('Exec')!r} is not a packaged program with a manual page")
    metainfo = metadata(contents)
    if (metainfo.findtext("id"), metainfo.findtext("launchable")) != (APP_ID, f"{APP_ID}.desktop"):
        errors.append(f"metainfo: id {metainfo.findtext('id')!r}, launchable {metainfo.findtext('launchable')!r}")
    release = metainfo.find("releases/release")
    if release is None or release.get("version") != version or not re.fullmatch(r"\d{4}-\d\d-\d\d", release.get("date", "")):
        errors.append(f"metainfo: the newest release is not {version} with a date")
    changelog = gzip.decompress(contents.get(f"{DOC}/changelog.gz", gzip.compress(b""))).decode()
    top = re.match(rf"{PACKAGE} \(([^)]+)\)", changelog)
    if not top or top.group(1) != version:
        errors.append(f"changelog: the newest entry is {top and top.group(1)!r}, expected {version!r}")


def check_translations(contents, source, errors):
    """Each language's catalog is one gettext reads, and the desktop entry and AppStream summary
    carry its translation of their English text."""
    keys = desktop_entry(contents)
    metainfo = metadata(contents)
    summaries = {element.get("{http://www.w3.org/XML/1998/namespace}lang"): element.text
                 for element in metainfo.findall("summary")}
    for language in languages(source):
        try:
            words = gettext.GNUTranslations(io.BytesIO(contents.get(catalog(language), b"")))
        except (OSError, struct.error) as error:
            errors.append(f"{catalog(language)}: not a gettext catalog ({error})")
            continue
        comment = words.gettext(keys.get("Comment", ""))
        if comment == keys.get("Comment") or keys.get(f"Comment[{language}]") != comment:
            errors.append(f"desktop entry: Comment[{language}] {keys.get(f'Comment[{language}]')!r}, "
                          f"the catalog has {comment!r}")
        if summaries.get(language) != words.gettext(summaries.get(None) or ""):
            errors.append(f"metainfo: summary in {language} {summaries.get(language)!r}, "
                          f"the catalog has {words.gettext(summaries.get(None) or '')!r}")


def check_depends(fields, program, errors):
    """Depends names exactly the packages that hold the libraries the program links, libadwaita's
    among them (the desktop's style and the dialogs)."""
    with tempfile.NamedTemporaryFile() as copy:
        copy.write(program)
        copy.flush()
        needed = needed_packages(copy.name)
    declared = dependency_names(fields.get("Depends", ""))
    if declared != needed:
        errors.append(f"Depends names {sorted(declared)}, the program's libraries are in {sorted(needed)}")
    if not any(name.startswith("libadwaita-1-") for name in declared):
        errors.append(f"Depends names {sorted(declared)}, without libadwaita")


def check(deb, project_version, source):
    errors = []
    version = ".".join(project_version.split(".")[:3])
    fields = check_control(deb, version, errors)
    control = members(run("dpkg-deb", "--ctrl-tarfile", deb))
    data = members(run("dpkg-deb", "--fsys-tarfile", deb))
    files = {**FILES, **{catalog(language): 0o644 for language in languages(source)}}
    check_members(control, data, files, errors)
    contents = {path: body for path, (info, body) in data.items() if info.isfile()}
    check_icons(contents, source, errors)
    check_translations(contents, source, errors)
    check_metadata(contents, version, errors)
    if "usr/bin/mirvane" in contents:
        check_depends(fields, contents["usr/bin/mirvane"], errors)
    return errors


if __name__ == "__main__":
    problems = check(sys.argv[1], sys.argv[2], Path(sys.argv[3]))
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems in {sys.argv[1]}")
    sys.exit(1 if problems else 0)
