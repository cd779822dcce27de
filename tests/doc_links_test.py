#!/usr/bin/python3
"""The README and the pages of docs/ as a reader follows them: every link (and
<img>) to a file of the project leads to one, every #anchor to a heading of its page (as
GitHub makes their names), every page of docs/ is linked from the README, and
every file they link under docs/ is installed with the package, so that the
installed README's links lead somewhere too.

usage: doc_links_test.py SOURCE-DIR
"""
import os
import re
import sys

root = sys.argv[1]
failures = []


def text_of(path):
    """The page without its code and its comments, where links are no links."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    text = re.sub(r'<!--.*?-->', '', text, flags=re.S)
    text = re.sub(r'^```.*?^```', '', text, flags=re.S | re.M)
    lines = [l for l in text.split('\n') if not l.startswith('    ')]
    return '\n'.join(re.sub(r'`[^`]*`', '', l) for l in lines)


def anchors(path):
    """The names GitHub gives a page's headings: lower case, only letters,
    digits, spaces, - and _ kept, spaces made -, a repeated name numbered."""
    names, seen = set(), {}
    for line in text_of(path).split('\n'):
        m = re.match(r'#{1,6} +(.*?) *#* *$', line)
        if not m:
            continue
        name = re.sub(r'[^\w\- ]', '', m.group(1).lower()).replace(' ', '-')
        if name in seen:
            seen[name] += 1
            name = '%s-%d' % (name, seen[name])
        else:
            seen[name] = 0
        names.add(name)
    return names


pages = ['README.md'] + sorted('docs/' + f for f in os.listdir(os.path.join(root, 'docs')) if f.endswith('.md'))
linked = {}  # each file linked, as a path from the root, and the page that links it
for page in pages:
    here = os.path.dirname(page)
    text = text_of(os.path.join(root, page))
    for target in re.findall(r'\]\(([^)\s]+)\)', text) + re.findall(r'<img [^>]*\bsrc="([^"]+)"', text):
        if re.match(r'[a-z]+:', target):
            continue
        file, _, anchor = target.partition('#')
        path = os.path.normpath(os.path.join(here, file)) if file else page
        if not os.path.isfile(os.path.join(root, path)):
            failures.append('%s links %s: there is no such file' % (page, target))
            continue
        linked.setdefault(path, page)
        if anchor and path.endswith('.md') and anchor not in anchors(os.path.join(root, path)):
            failures.append('%s links %s: %s has no heading named %s' % (page, target, path, anchor))

readme_links = {os.path.normpath(t.partition('#')[0])
                for t in re.findall(r'\]\(([^)#\s]+)[^)\s]*\)', text_of(os.path.join(root, 'README.md')))}
for page in pages[1:]:
    if page not in readme_links:
        failures.append('the README links no %s' % page)

with open(os.path.join(root, 'cmake', 'packaging.cmake'), encoding='utf-8') as f:
    installed = set(re.findall(r'\bdocs/[\w.-]+', f.read()))
for path, page in sorted(linked.items()):
    if path.startswith('docs/') and path not in installed:
        failures.append('%s links %s, which the package does not install (cmake/packaging.cmake)' % (page, path))

for failure in failures:
    print('FAIL: ' + failure)
print('%d pages, %d files linked, %d failures' % (len(pages), len(linked), len(failures)))
sys.exit(1 if failures else 0)
