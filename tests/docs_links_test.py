#!/usr/bin/env python3
"""Every relative link in the documentation (README.md, docs/, the folders'
README.md files) names a file or folder that exists, and a link to a heading
(`file.md#name`, `#name`) names a heading of that file, as the repository
host turns headings into anchors. Links to other sites are not followed.

usage: docs_links_test.py <dir>   a source tree, or the installed documentation
       docs_links_test.py --self-test   the checker against a small fixture
"""
import pathlib
import re
import sys
import tempfile
import urllib.parse

FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+).*?\1")
# [text](target) and ![alt](target); the target may be followed by a title.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+[\"'(][^)]*)?\)")
REFERENCE_DEFINITION = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if not in_fence:
            yield number, line


def anchors(text):
    """The anchors of a Markdown file's headings: lower case, punctuation
    dropped, blanks as hyphens, a repeated one numbered -1, -2, ..."""
    seen = {}
    result = set()
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", match.group(2))
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def links(text):
    for number, line in prose_lines(text):
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)
            continue
        for match in INLINE_LINK.finditer(CODE_SPAN.sub("", line)):
            yield number, match.group(1)


def check_file(path, root):
    """The broken links of one Markdown file, as messages."""
    problems = []
    text = path.read_text(encoding="utf-8")
    where = path.relative_to(root)
    for number, target in links(text):
        if not target or SCHEME.match(target) or target.startswith("//"):
            continue
        file_part, _, fragment = target.partition("#")
        file_part = urllib.parse.unquote(file_part)
        fragment = urllib.parse.unquote(fragment)
        destination = (path.parent / file_part if file_part else path).resolve()
        if file_part.startswith("/") or root.resolve() not in [destination, *destination.parents]:
            problems.append(f"{where}:{number}: {target}: outside the source tree")
            continue
        if not destination.exists():
            problems.append(f"{where}:{number}: {target}: no such file")
            continue
        if fragment and destination.suffix == ".md":
            if fragment not in anchors(destination.read_text(encoding="utf-8")):
                problems.append(f"{where}:{number}: {target}: no heading #{fragment} there")
    return problems


def documentation(root):
    files = [root / "README.md", *sorted((root / "docs").rglob("*.md"))]
    files += sorted(p for p in root.glob("*/README.md") if not p.parent.name.startswith(("build", ".")))
    return [f for f in files if f.is_file()]


def check_tree(root):
    problems = []
    for path in documentation(root):
        problems += check_file(path, root)
    return problems


def self_test():
    """Each kind of broken link is found, and none of the sound ones."""
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        (root / "docs").mkdir()
        (root / "sim").mkdir()
        (root / "docs" / "picture.png").write_bytes(b"")
        (root / "sim" / "README.md").write_text("# Scenarios: `TRAVOSK_SIM`\n## Trace\n## Trace\n")
        (root / "docs" / "topic.md").write_text(
            "# A topic's title, with `code`\n"
            "[up](../README.md) [sim](../sim/README.md#scenarios-travosk_sim)\n"
            "[second](../sim/README.md#trace-1) [self](#a-topics-title-with-code)\n"
            "[gone](missing.md) [bad heading](../sim/README.md#nothing)\n"
        )
        (root / "README.md").write_text(
            "# Front\n"
            "![picture](docs/picture.png) [topic](docs/topic.md \"title\") [site](https://example.org/x)\n"
            "`[not a link](nowhere.md)`\n"
            "```\n[inside code](nowhere.md)\n```\n"
            "[escape](../outside.md) [gone picture](docs/gone.png)\n"
            "[ref]: docs/ref-gone.md\n"
        )
        found = sorted(p.split(": ", 1)[0] + ": " + p.split(": ", 2)[1] for p in check_tree(root))
        expected = sorted([
            "README.md:7: ../outside.md",
            "README.md:7: docs/gone.png",
            "README.md:8: docs/ref-gone.md",
            "docs/topic.md:4: missing.md",
            "docs/topic.md:4: ../sim/README.md#nothing",
        ])
        if found != expected:
            print("the checker found:\n  " + "\n  ".join(found) + "\nexpected:\n  " + "\n  ".join(expected))
            return 1
    print("the checker finds every broken link of the fixture, and only those")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    files = documentation(root)
    problems = check_tree(root)
    for problem in problems:
        print(problem)
    print(f"{len(files)} files checked, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
