# SPDX-License-Identifier: MIT
"""Makes the page one self-contained file: the style sheet and every script of index.html are
put inside it, so that a double click on the one file opens the whole page from disk.

Usage: inline.py SITE_DIR OUTPUT_HTML
"""

import os
import re
import sys


def inlined(site, html):
    def style(match):
        with open(os.path.join(site, match.group(1)), encoding="utf-8") as f:
            return f"<style>\n{f.read()}</style>"

    def script(match):
        with open(os.path.join(site, match.group(1)), encoding="utf-8") as f:
            # "</script" would end the element early wherever it stands in the code.
            code = f.read().replace("</script", "<\\/script")
        return f"<script>\n{code}</script>"

    html = re.sub(r'<link rel="stylesheet" href="([^"]+)">', style, html)
    html = re.sub(r'<script src="([^"]+)"></script>', script, html)
    if re.search(r'(src|href)="(?!data:)', html):
        sys.exit("inline.py: the page still names a file of its own")
    return html


def main(site, output):
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        html = inlined(site, f.read())
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(html)


if __name__ == "__main__":
    main(*sys.argv[1:])
