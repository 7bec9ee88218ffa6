"""The one-way rule of the libraries, checked against the code.

docs/architecture.md lists the libraries from the bottom up, each with the libraries it depends
on ("name → a, b"). Every library exports the whole src/ folder as its include folder, so a
header of a library above could be included and would still compile: this check reads every
include of every library's sources and fails when one
  - names a library listed after the including one (a back-include), or
  - names a library the table does not let it reach through its arrows, or when
  - the table names a dependency that no source of the library includes.
"""

import argparse
import os
import re
import sys

# Where each library of the table lives, below the root.
FOLDERS = {
    'runtime': 'src/runtime',
    'platform': 'src/platform',
    'platform_desktop': 'src/platform/desktop',
    'util': 'src/util',
    'ciphers': 'src/ciphers',
    'database': 'src/database',
    'widgets': 'src/widgets',
    'listview': 'src/listview',
    'controls': 'src/controls',
    'documents': 'src/documents',
    'client_core': 'src/client/core',
    'client_transfer': 'src/client/transfer',
    'client_gui': 'src/client/gui',
    'Dravik': 'src/client/app',
    'updater_core': 'src/updater/core',
    'updater_gui': 'src/updater/gui',
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE = ('.h', '.cpp', '.in')


def read_table(path):
    """The libraries in the table's order, each with the set its arrow names."""
    text = open(path, encoding='utf-8').read()
    section = text.split('## Libraries', 1)[1]
    block = section.split('```', 2)[1]
    order, arrows = [], {}
    for line in block.splitlines():
        line = line.split('(', 1)[0].strip()
        if not line:
            continue
        name, _, deps = line.partition('→')
        name = name.strip()
        order.append(name)
        arrows[name] = {d.strip() for d in deps.split(',') if d.strip()}
    return order, arrows


def library_of(path):
    best = None
    for name, folder in FOLDERS.items():
        if path.startswith(folder + '/') and (best is None or len(folder) > len(FOLDERS[best])):
            best = name
    return best


def includes(root):
    """For each library, the libraries its sources include, with one place each."""
    found = {name: {} for name in FOLDERS}
    for name, folder in FOLDERS.items():
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for file in files:
                path = os.path.relpath(os.path.join(dirpath, file), root)
                if not file.endswith(SOURCE) or library_of(path) != name:
                    continue
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match or '/' not in match.group(1):
                            continue
                        target = library_of('src/' + match.group(1))
                        if target and target != name:
                            found[name].setdefault(target, '%s:%d' % (path, number))
    return found


def reach(name, arrows, seen=None):
    seen = set() if seen is None else seen
    for dep in arrows.get(name, ()):
        if dep not in seen:
            seen.add(dep)
            reach(dep, arrows, seen)
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    root = parser.parse_args().root
    order, arrows = read_table(os.path.join(root, 'docs', 'architecture.md'))
    faults = []
    for name in FOLDERS:
        if name not in order:
            faults.append('%s is missing from the table' % name)
    for name in order:
        if name not in FOLDERS:
            faults.append('the table names %s, which no folder holds' % name)
    if faults:
        print('\n'.join(faults))
        return 1
    found = includes(root)
    for name in order:
        place = order.index(name)
        reachable = reach(name, arrows)
        for target, where in sorted(found[name].items()):
            if order.index(target) > place:
                faults.append('%s: %s includes %s, listed above it' % (where, name, target))
            elif target not in reachable:
                faults.append('%s: %s includes %s, which its arrow does not reach'
                              % (where, name, target))
        for dep in sorted(arrows[name]):
            if dep not in found[name]:
                faults.append('the table says %s depends on %s, but nothing of it includes %s'
                              % (name, dep, dep))
    print('\n'.join(faults) if faults else 'the libraries include one way, as the table says')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
