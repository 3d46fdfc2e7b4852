"""Checks that every relative link in the project's Markdown files leads somewhere: the file or
folder exists, and an anchor (`#part`, `other.md#part`) names a heading of that file as GitHub
makes its anchors (lowercase, punctuation dropped, spaces to hyphens; a repeated heading gets
-1, -2, ...). Addresses with a scheme (https:, mailto:) are left alone.

usage: check_links.py SOURCE_FOLDER"""
import os
import re
import subprocess
import sys

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
# [text](target) and ![alt](target); the target may be <in angle brackets> and have a "title".
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(\S+)")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")


def markdown_files(source):
    """The Markdown files git tracks or would (not those it ignores); every one under the folder
    where it is no git checkout."""
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard", "*.md"], capture_output=True,
                                check=True).stdout.decode().split("\0")
        return sorted(name for name in listed if name)
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, folders, files in os.walk(source):
            folders[:] = [name for name in folders if name not in ("build", "node_modules", ".git")]
            found += [os.path.relpath(os.path.join(folder, name), source) for name in files if name.endswith(".md")]
        return sorted(found)


def prose_lines(text):
    """(line number, line) of the text outside fenced code blocks."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """GitHub's anchor for a heading's text (before numbering repeats)."""
    text = CODE_SPAN.sub(lambda match: match.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"[^\w\- ]", "", text.strip().lower())
    return text.replace(" ", "-")


def anchors(text):
    """Every anchor a file's headings (and its own <a id=...> marks) give."""
    seen = {}
    found = set()
    for _, line in prose_lines(text):
        found.update(HTML_ANCHOR.findall(line))
        heading = HEADING.match(line)
        if not heading:
            continue
        base = slug(heading.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def links(text):
    """(line number, target) of each link outside code."""
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("", line)
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1).strip("<>")
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1).strip("<>")


def problems(source):
    texts = {}

    def read(name):
        if name not in texts:
            with open(os.path.join(source, name), encoding="utf-8") as file:
                texts[name] = file.read()
        return texts[name]

    found = []
    for name in markdown_files(source):
        for number, target in links(read(name)):
            if not target or re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", target) or target.startswith("//"):
                continue
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(name), path)) if path else name
            where = f"{name}:{number}: {target}"
            if resolved.startswith(".."):
                found.append(f"{where} leads out of the project")
            elif not os.path.exists(os.path.join(source, resolved)):
                found.append(f"{where}: there is no {resolved}")
            elif anchor:
                if not resolved.endswith(".md"):
                    found.append(f"{where}: an anchor into {resolved}, which is no Markdown file")
                elif anchor not in anchors(read(resolved)):
                    found.append(f"{where}: {resolved} has no heading whose anchor is #{anchor}")
    return found


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__.rsplit("\n", 1)[-1])
    found = problems(argv[1])
    for problem in found:
        print("FAIL: " + problem)
    if not found:
        print(f"every relative link and anchor in the {len(markdown_files(argv[1]))} Markdown files leads somewhere")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
