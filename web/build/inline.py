# SPDX-License-Identifier: MIT
"""Makes the page one self-contained file: the style sheet and every script of index.html are
put inside it, so that a double click on the one file opens the whole page from disk. The
page's policy then names each of them by its hash, where the site names its own files.

Usage: inline.py SITE_DIR OUTPUT_HTML
"""

import base64
import hashlib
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
    return with_hashes(html)


def hashes(html, element):
    """The policy's source expressions for the content of every `element` of the page."""
    contents = re.findall(rf"<{element}>(.*?)</{element}>", html, re.DOTALL)
    return " ".join("'sha256-%s'" % base64.b64encode(hashlib.sha256(content.encode()).digest())
                    .decode() for content in contents)


def with_hashes(html):
    policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', html)
    if not policy or "script-src 'self'" not in policy.group(1) or \
            "style-src 'self'" not in policy.group(1):
        sys.exit("inline.py: the page's policy does not name its own scripts and style sheet")
    inlined = (policy.group(1)
               .replace("script-src 'self'", "script-src " + hashes(html, "script"))
               .replace("style-src 'self'", "style-src " + hashes(html, "style")))
    return html.replace(policy.group(1), inlined)


def main(site, output):
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        html = inlined(site, f.read())
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(html)


if __name__ == "__main__":
    main(*sys.argv[1:])
