"""check_catalogs.py SOURCE_DIR XGETTEXT...: every language of po/LINGUAS has a catalog that
msgfmt --check accepts and that translates every word the sources mark today (the xgettext
command given collects them), none of them fuzzy, each translation with the {{fields}} of its
English text (which msgfmt does not know). Prints one line per problem and exits 1 if there is
any."""
import gettext
import os
import re
import subprocess
import sys
import tempfile

source, xgettext = sys.argv[1], sys.argv[2:]
po = os.path.join(source, "po")
with open(os.path.join(po, "LINGUAS")) as linguas:
    languages = [line.strip() for line in linguas if line.strip() and not line.startswith("#")]
problems = []
with tempfile.TemporaryDirectory() as folder:
    pot = os.path.join(folder, "mirvane.pot")
    subprocess.run([*xgettext, f"--output={pot}"], check=True)
    for language in languages:
        catalog = os.path.join(po, f"{language}.po")
        checks = {
            "msgfmt --check": ["msgfmt", "--check", "--output-file=/dev/null", catalog],
            "words without a translation": ["msgcmp", catalog, pot],
            "fuzzy translations": ["msgattrib", "--only-fuzzy", "--no-obsolete", catalog],
        }
        for name, command in checks.items():
            done = subprocess.run(command, capture_output=True, text=True)
            if done.returncode != 0 or done.stdout or done.stderr:
                problems.append(f"{language}.po: {name}: {(done.stdout + done.stderr).strip()}")
        compiled = os.path.join(folder, f"{language}.mo")
        subprocess.run(["msgfmt", f"--output-file={compiled}", catalog], check=True)
        with open(compiled, "rb") as mo:
            translations = gettext.GNUTranslations(mo)._catalog
        fields = lambda text: sorted(re.findall(r"\{\{\w+\}\}", text))  # noqa: E731
        for key, translation in translations.items():
            english = key[0] if isinstance(key, tuple) else key
            if english and fields(translation) != fields(english):
                problems.append(f"{language}.po: {translation!r} does not keep the fields of {english!r}")
for problem in problems:
    print(problem)
print(f"{len(problems)} problems in {len(languages)} catalogs ({', '.join(languages)})")
sys.exit(1 if problems else 0)
