"""The link check's rules: GitHub's anchors for headings, and what counts as leading nowhere."""
import os
import shutil
import tempfile
import unittest

from check_links import anchors, problems, slug


class Anchors(unittest.TestCase):
    def test_a_heading_s_anchor_is_lowercase_without_punctuation_and_with_hyphens(self):
        for heading, anchor in [
            ("The page API", "the-page-api"),
            ("Caches, signing and the workflow's own checks", "caches-signing-and-the-workflows-own-checks"),
            ("The `linux-asan` preset: ASan + UBSan", "the-linux-asan-preset-asan--ubsan"),
            ("On Debian 13 (trixie)", "on-debian-13-trixie"),
            ("A [linked](other.md) word", "a-linked-word"),
            ("Größe und Ämter", "größe-und-ämter"),
            ("snake_case stays", "snake_case-stays"),
            ("1200 × 820 – the window", "1200--820--the-window"),
        ]:
            with self.subTest(heading):
                self.assertEqual(slug(heading), anchor)

    def test_repeated_headings_are_numbered_and_code_blocks_have_none(self):
        text = "# Tests\n## Tests\n### Tests ##\n```sh\n# not a heading\n```\n<a id=\"kept\"></a>\n"
        self.assertEqual(anchors(text), {"tests", "tests-1", "tests-2", "kept"})


class Problems(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.mkdtemp(prefix="mirvane-links-")
        self.addCleanup(shutil.rmtree, folder)
        for name, text in files.items():
            os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write(text)
        return folder

    def test_each_kind_of_broken_link_is_named_with_its_file_and_line(self):
        folder = self.tree({
            "README.md": "# Top\n\n[ok](docs/a.md#part-two) [ok](#top) [ok](docs/) ![ok](docs/a.md)\n"
                         "[web](https://example.org/x) [mail](mailto:a@b.c) `[code](nowhere.md)`\n"
                         "```\n[fenced](nowhere.md)\n```\n"
                         "[gone](docs/gone.md)\n[no part](docs/a.md#part-three)\n[own](#bottom)\n"
                         "[out](../elsewhere.md)\n[into a picture](docs/b.png#x)\n[ref]: docs/missing.md\n",
            "docs/a.md": "# Part one\n## Part two\n[back](../README.md#top)\n",
            "docs/b.png": "",
        })
        self.assertEqual(problems(folder), [
            "README.md:8: docs/gone.md: there is no docs/gone.md",
            "README.md:9: docs/a.md#part-three: docs/a.md has no heading whose anchor is #part-three",
            "README.md:10: #bottom: README.md has no heading whose anchor is #bottom",
            "README.md:11: ../elsewhere.md leads out of the project",
            "README.md:12: docs/b.png#x: an anchor into docs/b.png, which is no Markdown file",
            "README.md:13: docs/missing.md: there is no docs/missing.md",
        ])


if __name__ == "__main__":
    unittest.main()
