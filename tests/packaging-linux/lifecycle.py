#!/usr/bin/env python3
"""lifecycle.py install|upgrade|remove STATE DEB: the package installed into a throw-away root
(STATE/root with its own dpkg database STATE/admin, never the machine's), upgraded to a package
of a higher version and removed. The installed program runs after installing and after
upgrading; the profile folder that its first run made is left untouched by upgrading and by
removing. Each step starts from the state the one before left; prints one line per problem
and exits 1 if there is any."""
import hashlib
import json
import shutil
import subprocess
import sys
from pathlib import Path

from window import run_installed

PACKAGE = "mirvane"


class Lifecycle:
    def __init__(self, state):
        self.state = state
        self.root = state / "root"
        self.admin = state / "admin"
        self.home = state / "home"
        self.profile = self.home / ".local/share/Mirvane"
        self.problems = []

    def dpkg(self, *arguments):
        """dpkg on the throw-away root and database, logging there; every path included, whatever
        the machine's dpkg configuration excludes."""
        command = ["dpkg", f"--instdir={self.root}", f"--admindir={self.admin}", f"--log={self.state}/dpkg.log",
                   "--path-include=*", *arguments]
        done = subprocess.run(command, capture_output=True, text=True)
        print(f"$ dpkg {' '.join(map(str, arguments))}\n{done.stdout}{done.stderr}", end="")
        if done.returncode != 0:
            self.problems.append(f"dpkg {' '.join(map(str, arguments))} failed with {done.returncode}")

    def status(self):
        done = subprocess.run(["dpkg-query", f"--admindir={self.admin}", "-W", "-f=${db:Status-Abbrev}${Version}",
                               PACKAGE], capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else "unknown"

    def expect_status(self, expected):
        if self.status() != expected:
            self.problems.append(f"package status {self.status()!r}, expected {expected!r}")

    def expect_files_of_package(self):
        """The root holds the package's files and folders and nothing else."""
        listed = subprocess.run(["dpkg-query", f"--admindir={self.admin}", "-L", PACKAGE],
                                capture_output=True, text=True).stdout.split("\n")
        listed = {path.lstrip("/") for path in listed if path not in ("", "/.")}
        present = {str(path.relative_to(self.root)) for path in self.root.rglob("*")}
        if not listed or present != listed:
            self.problems.append(f"installed {sorted(present ^ listed)} differ from the package's list")

    def run_program(self, name):
        self.problems += run_installed(self.root, self.home, self.state / f"{name}.log")

    def snapshot(self):
        """Every path in the profile folder with its mode and, for files, content."""
        def describe(path):
            content = hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else "folder"
            return f"{path.stat().st_mode:o} {content}"
        return {str(path.relative_to(self.profile)): describe(path) for path in sorted(self.profile.rglob("*"))}

    def save_profile(self):
        (self.state / "profile.json").write_text(json.dumps(self.snapshot(), indent=1))

    def expect_profile_untouched(self, by):
        if not self.profile.is_dir():
            self.problems.append(f"{by} removed the profile folder")
        elif self.snapshot() != json.loads((self.state / "profile.json").read_text()):
            self.problems.append(f"{by} changed the profile folder")


def install(life, deb):
    shutil.rmtree(life.state, ignore_errors=True)
    for folder in (life.root, life.admin / "info", life.admin / "updates", life.home):
        folder.mkdir(parents=True)
    # The database knows the packages the Depends name as the machine has them, so that
    # installing checks that this Debian satisfies them.
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True, check=True).stdout
    names = [item.split()[0] for item in depends.split(",") if item.strip()]
    known = subprocess.run(["dpkg-query", "-s", *names], capture_output=True, text=True)
    (life.admin / "status").write_text(known.stdout)
    # With no files of theirs in this root.
    for name in subprocess.run(["dpkg-query", f"--admindir={life.admin}", "-W", "-f=${binary:Package}\n"],
                               capture_output=True, text=True).stdout.split():
        (life.admin / f"info/{name}.list").touch()
    life.dpkg("--install", deb)
    version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True, text=True).stdout.strip()
    life.expect_status(f"ii {version}")
    life.expect_files_of_package()
    life.run_program("first-run")
    if not life.profile.is_dir() or life.profile.stat().st_mode & 0o777 != 0o700:
        life.problems.append(f"the first run made no profile folder {life.profile} for the user alone")
    else:
        # A stand-in for the user's logins, beside what the engine keeps there.
        (life.profile / "logins-of-the-user").write_text("kept\n")
        life.save_profile()


def make_next(deb, folder):
    """A copy of the package at the next patch version whose program ends in a marker."""
    stage = folder / "next"
    shutil.rmtree(stage, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-R", deb, stage], check=True)
    control = (stage / "DEBIAN/control").read_text().splitlines()
    version = next(line.split(": ", 1)[1] for line in control if line.startswith("Version: "))
    parts = version.split(".")
    next_version = ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])
    (stage / "DEBIAN/control").write_text(
        "\n".join(f"Version: {next_version}" if line.startswith("Version: ") else line for line in control) + "\n")
    program = stage / "usr/bin/mirvane"
    with open(program, "ab") as appended:
        appended.write(f"Mirvane {next_version}".encode())
    digest = hashlib.md5(program.read_bytes()).hexdigest()
    sums = (stage / "DEBIAN/md5sums").read_text().splitlines()
    (stage / "DEBIAN/md5sums").write_text(
        "\n".join(f"{digest}  usr/bin/mirvane" if line.endswith("  usr/bin/mirvane") else line for line in sums) + "\n")
    package = folder / f"{PACKAGE}_{next_version}.deb"
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", stage, package], check=True, capture_output=True)
    return package, next_version, program.read_bytes()


def upgrade(life, deb):
    package, version, program = make_next(Path(deb), life.state)
    life.dpkg("--install", package)
    life.expect_status(f"ii {version}")
    life.expect_files_of_package()
    if (life.root / "usr/bin/mirvane").read_bytes() != program:
        life.problems.append(f"the installed program is not the one of {version}")
    life.expect_profile_untouched("upgrading")
    life.run_program("after-upgrade")
    life.save_profile()


def remove(life, deb):
    # Without configuration files, removing leaves nothing for purging.
    life.dpkg("--remove", PACKAGE)
    if life.status() not in ("unknown", "pn"):
        life.problems.append(f"package status {life.status()!r} after removing")
    left = sorted(str(path.relative_to(life.root)) for path in life.root.rglob("*"))
    if left:
        life.problems.append(f"left in the root after removing: {left}")
    life.expect_profile_untouched("removing")


if __name__ == "__main__":
    step, state, deb = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    life = Lifecycle(state)
    {"install": install, "upgrade": upgrade, "remove": remove}[step](life, deb)
    for problem in life.problems:
        print(problem)
    print(f"{step}: {len(life.problems)} problems")
    sys.exit(1 if life.problems else 0)
