"""The one-way rule of the libraries, checked against what the build compiles and links.

docs/architecture.md lists the libraries from the bottom up, each with the libraries it depends
on ("name → a, b"). Every library exports the whole src/ folder as its include folder, so a
header of a library above could be included, and linked, and would still build. This check
takes from the build (ArchitectureModel.cmake writes it into <build>/architecture/) every target
under src/ with its sources, include folders and own links, and fails when
  - a target under src/ is neither in the table nor built beside one that is, or the table
    names a library no CMakeLists under src/ builds;
  - a folder of src/ holds sources of two libraries, or sources of none;
  - an include, in either form, resolved as the compiler resolves it (the including file's own
    folder for the quoted form, then the target's include folders), reaches a file of a library
    listed after the including one, one its arrows do not reach, or a file of no library;
  - an include cannot be read (a macro in place of the header's name);
  - a link names a library listed after the linking one or one its arrows do not reach, a
    target that is no library of the table, something that is no target, or a generator
    expression;
  - the table names a dependency that no include or link of the library stands for.

With --self-test it configures the fixture tree beside it with CMake, breaks it in each way
above in turn and fails unless the check fails each time with the expected message.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# What the compiler may be handed, headers included; ".in" is a template CMake configures.
SOURCE_SUFFIXES = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.ipp', '.tpp', '.c', '.cc',
                   '.cpp', '.cxx', '.c++', '.cppm', '.ixx', '.in')
DIRECTIVES = ('include', 'include_next', 'import')
BLANK = ' \t\f\v\r'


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


def reach(name, arrows, seen=None):
    seen = set() if seen is None else seen
    for dep in arrows.get(name, ()):
        if dep not in seen:
            seen.add(dep)
            reach(dep, arrows, seen)
    return seen


def inside(path, folder):
    return path == folder or path.startswith(folder + os.sep)


# Reading includes: plain parsing of each logical line (continuations joined, comments where
# whitespace may stand), so that no spelling the preprocessor accepts slips by.

MORE = object()  # a comment runs on past the line: the directive needs the next one


def skip_blank(text, at):
    while True:
        while at < len(text) and text[at] in BLANK:
            at += 1
        if not text.startswith('/*', at):
            return at
        end = text.find('*/', at + 2)
        if end < 0:
            return MORE
        at = end + 2


def parse_directive(text):
    """(form, name) of an include on this logical line, MORE, or None when it holds none."""
    at = skip_blank(text, 0)
    if at is MORE:
        return MORE
    if text.startswith('#', at):
        at += 1
    elif text.startswith('%:', at):
        at += 2
    else:
        return None
    at = skip_blank(text, at)
    if at is MORE:
        return MORE
    end = at
    while end < len(text) and (text[end].isalnum() or text[end] == '_'):
        end += 1
    if text[at:end] not in DIRECTIVES:
        return None
    at = skip_blank(text, end)
    if at is MORE:
        return MORE
    if at < len(text) and text[at] in '"<':
        close = text.find('"' if text[at] == '"' else '>', at + 1)
        if close > at:
            return ('quote' if text[at] == '"' else 'angle', text[at + 1:close])
    return ('unreadable', text[at:].strip())


def logical_line(lines, at):
    text = lines[at]
    at += 1
    while text.rstrip(BLANK).endswith('\\') and at < len(lines):
        text = text.rstrip(BLANK)[:-1] + lines[at]
        at += 1
    return text, at


def includes_of(path):
    """(line number, form, name) of every include of a file."""
    with open(path, encoding='utf-8', errors='replace') as f:
        lines = f.read().split('\n')
    at = 0
    while at < len(lines):
        first = at
        text, at = logical_line(lines, at)
        if '#' not in text and '%:' not in text and '/*' not in text:
            continue
        found = parse_directive(text)
        while found is MORE and at < len(lines):
            more, at = logical_line(lines, at)
            text += '\n' + more
            found = parse_directive(text)
        if found is MORE:
            found = ('unreadable', text.strip())
        if found:
            yield (first + 1,) + found


class Build:
    """What ArchitectureModel.cmake wrote of the build."""

    def __init__(self, build, config):
        self.folder = None
        self.targets = {}  # name -> (type, source folder, binary folder)
        self.links = {}  # name -> [(as written, target it names or '')]
        self.sources = {}  # name -> [absolute paths]
        self.include_dirs = {}  # name -> [absolute folders, in order]
        model = os.path.join(build, 'architecture')
        if not os.path.isfile(os.path.join(model, 'targets.txt')):
            raise SystemExit('%s holds no model of the build: configure it first (the check '
                             'reads what tests/architecture/ArchitectureModel.cmake writes)'
                             % model)
        for fields in self._rows(os.path.join(model, 'targets.txt')):
            if fields[0] == 'build':
                self.folder = os.path.realpath(fields[1])
            elif fields[0] == 'target':
                self.targets[fields[1]] = (fields[2], os.path.realpath(fields[3]),
                                           os.path.realpath(fields[4]))
            elif fields[0] == 'link' and fields[2]:
                # A public link is in both properties: one entry will do.
                links = self.links.setdefault(fields[1], [])
                if (fields[2], fields[3]) not in links:
                    links.append((fields[2], fields[3]))
        for fields in self._rows(os.path.join(model, 'compile-%s.txt' % config)):
            _, source_dir, binary_dir = self.targets[fields[1]]
            items = [i for i in fields[2].split(';') if i]
            if fields[0] == 'sources':
                self.sources[fields[1]] = [self._source(i, source_dir, binary_dir)
                                           for i in items]
            elif fields[0] == 'includes':
                self.include_dirs[fields[1]] = [
                    os.path.realpath(os.path.join(source_dir, i)) for i in items]

    @staticmethod
    def _rows(path):
        with open(path, encoding='utf-8') as f:
            return [line.rstrip('\n').split('\t') for line in f if line.strip()]

    @staticmethod
    def _source(item, source_dir, binary_dir):
        # CMake takes a relative source from the target's folder, or from its build folder
        # when it is generated there.
        path = os.path.join(source_dir, item)
        if not os.path.exists(path):
            path = os.path.join(binary_dir, item)
        return os.path.realpath(path)


def link_place(root, build, target, item):
    """Where a target's link to item is written (file:line) in a CMakeLists of the build, or
    else the target's own CMakeLists."""
    folders = sorted({root} | {folder for _, folder, _ in build.targets.values()})
    for folder in folders:
        path = os.path.join(folder, 'CMakeLists.txt')
        if not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = f.read().split('\n')
        call = None
        for number, line in enumerate(lines, 1):
            words = line.split('#', 1)[0].replace('(', ' ( ').replace(')', ' ) ').split()
            if call is None and 'target_link_libraries' in words:
                call = []
                words = words[words.index('target_link_libraries') + 1:]
            if call is None:
                continue
            for word in words:
                if word == ')':
                    break
                call.append(word)
                if len(call) > 2 and call[1] == target and word == item:
                    return '%s:%d' % (os.path.relpath(path, root), number)
            if ')' in words:
                call = None
    return os.path.relpath(os.path.join(build.targets[target][1], 'CMakeLists.txt'), root)


def check(root, build_dir, config):
    """The faults found, one line each."""
    root = os.path.realpath(root)
    src = os.path.join(root, 'src')
    order, arrows = read_table(os.path.join(root, 'docs', 'architecture.md'))
    build = Build(build_dir, config)
    faults = []

    def rel(path):
        return os.path.relpath(path, root)

    # Each target under src/ is a library of the table, or part of the one built beside it.
    ours = {name for name, (_, folder, _) in build.targets.items() if inside(folder, src)}
    library = {name: name for name in ours if name in order}
    for name in sorted(ours - set(library)):
        folder = build.targets[name][1]
        beside = sorted(n for n in library if build.targets[n][1] == folder)
        if len(beside) == 1:
            library[name] = beside[0]
        else:
            faults.append('%s/CMakeLists.txt: %s is not in the library table%s'
                          % (rel(folder), name,
                             ', and no library of the table is built beside it' if not beside
                             else '; it is built beside %s, so it is part of no one library'
                             % ' and '.join(beside)))
    for name in order:
        if name not in ours:
            faults.append('the table names %s, which no CMakeLists under src/ builds' % name)

    # Each folder of src/ belongs to the one library whose targets list sources in it.
    folder_libraries = {}
    for name, sources in build.sources.items():
        if name in library:
            for path in sources:
                if inside(path, src):
                    folder_libraries.setdefault(os.path.dirname(path), set()).add(library[name])
    for folder, libraries in sorted(folder_libraries.items()):
        if len(libraries) > 1:
            faults.append('%s holds sources of %s: a folder belongs to one library'
                          % (rel(folder), ' and '.join(sorted(libraries))))

    def libraries_of(path):
        return folder_libraries.get(os.path.dirname(path), set())

    # The files to read: every source under src/, and whatever its targets list.
    todo = []
    for dirpath, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.realpath(os.path.join(dirpath, file))
            if libraries_of(path):
                todo.extend((path, lib) for lib in sorted(libraries_of(path)))
            else:
                faults.append('%s is in no library: no target lists a source in %s'
                              % (rel(path), rel(os.path.dirname(path))))
    for name, sources in sorted(build.sources.items()):
        if name in library:
            todo.extend((path, library[name]) for path in sources if os.path.isfile(path))

    include_dirs = {}
    for name, dirs in sorted(build.include_dirs.items()):
        if name in library:
            merged = include_dirs.setdefault(library[name], [])
            merged.extend(d for d in dirs if d not in merged)

    stands_for = {name: set() for name in order}
    allowed = {name: reach(name, arrows) for name in order}

    def judge(lib, other, where, what):
        """Records that lib depends on other, and says so when the table forbids it; where
        is the place, or a function that finds it (finding a link's place takes a walk)."""
        stands_for.setdefault(lib, set()).add(other)
        if lib not in order or other not in order:
            return
        if order.index(other) > order.index(lib):
            rule = '%s is listed after %s in the library table' % (other, lib)
        elif other not in allowed[lib]:
            rule = 'the arrows of %s do not reach %s' % (lib, other)
        else:
            return
        faults.append('%s: %s %s; %s' % (where if isinstance(where, str) else where(), lib,
                                         what, rule))

    resolved = {}  # (library, name) -> the files name reaches through its include folders
    reached = {}  # (folder, name) -> the file name reaches from folder, as a list of one or none

    def resolve(folder, name):
        if (folder, name) not in reached:
            candidate = os.path.join(folder, name)
            reached[folder, name] = ([os.path.realpath(candidate)] if os.path.isfile(candidate)
                                     else [])
        return reached[folder, name]

    seen = set()
    while todo:
        path, lib = todo.pop()
        if (path, lib) in seen:
            continue
        seen.add((path, lib))
        dirs = include_dirs.get(lib, [])
        for number, form, name in includes_of(path):
            where = '%s:%d' % (rel(path), number)
            if form == 'unreadable':
                faults.append('%s: an include the check cannot read (%s): name the header in '
                              'quotes or angle brackets' % (where, name))
                continue
            spelled = '"%s"' % name if form == 'quote' else '<%s>' % name
            found = list(resolve(os.path.dirname(path), name)) if form == 'quote' else []
            if (lib, name) not in resolved:
                resolved[lib, name] = [f for d in dirs for f in resolve(d, name)]
            found += [f for f in resolved[lib, name] if f not in found]
            for target in found:
                if build.folder and inside(target, build.folder) or not inside(target, root):
                    continue  # generated by the build, or outside the project
                others = libraries_of(target)
                if not others:
                    faults.append('%s: %s includes %s (%s), which is in no library'
                                  % (where, lib, spelled, rel(target)))
                todo.extend((target, other) for other in sorted(others))
                if lib not in others:  # a folder of two libraries is a fault of its own
                    for other in sorted(others):
                        judge(lib, other, where, 'includes %s (%s), of %s'
                              % (spelled, rel(target), other))

    for name in sorted(library):
        lib = library[name]
        part = '' if lib == name else '(target %s) ' % name
        label = (lib + ' ' + part).rstrip()
        for written, target in build.links.get(name, []):
            def where(name=name, written=written):
                return link_place(root, build, name, written)
            if '$<' in written:
                faults.append('%s: %s links %s, a generator expression the check cannot read'
                              % (where(), label, written))
            elif target in library:
                if library[target] != lib:
                    judge(lib, library[target], where, '%slinks %s, of %s'
                          % (part, written, library[target]))
            elif target in build.targets:
                faults.append('%s: %s links %s (%s), which is no library of the table'
                              % (where(), label, written, rel(build.targets[target][1])))
            elif not target and '::' not in written:
                faults.append('%s: %s links %s, which is no target of the build: the check '
                              'places only targets' % (where(), label, written))

    for name in order:
        for dep in sorted(arrows[name]):
            if dep not in stands_for.get(name, ()):
                faults.append('the table says %s depends on %s, but no include or link of %s '
                              'stands for it' % (name, dep, name))
    return faults


# The self-test: the fixture tree, broken one way at a time. Each case gives the files it
# changes (appended to, replaced in, or written anew) and words one fault line must hold.
APPEND, REPLACE, WRITE = 'append', 'replace', 'write'
CASES = [
    ('an include in angle brackets',
     {'src/core/Core.cpp': (APPEND, '#include <engine/Engine.h>\n')},
     ['src/core/Core.cpp:8:', 'core includes <engine/Engine.h>', 'engine is listed after core']),
    ('a relative include',
     {'src/core/Core.cpp': (APPEND, '#include "../engine/Engine.h"\n')},
     ['src/core/Core.cpp:8:', '"../engine/Engine.h" (src/engine/Engine.h)', 'listed after']),
    ('a dotted include',
     {'src/core/Core.cpp': (APPEND, '#include "./engine/Engine.h"\n')},
     ['src/core/Core.cpp:8:', '"./engine/Engine.h"', 'engine is listed after core']),
    ('a relative include in a header of a subfolder, behind a comment',
     {'src/core/detail/Detail.h': (APPEND, '# /* the engine */ include \\\n'
                                           '  "../../engine/Engine.h"\n')},
     ['src/core/detail/Detail.h:4:', '"../../engine/Engine.h"', 'listed after']),
    ('an include of a library the arrows do not reach',
     {'src/engine/Engine.h': (APPEND, '#include "side/Side.h"\n')},
     ['src/engine/Engine.h:4:', 'engine includes "side/Side.h"',
      'the arrows of engine do not reach side']),
    ('an include through a macro',
     {'src/core/Core.cpp': (APPEND, '#define ENGINE "engine/Engine.h"\n#include ENGINE\n')},
     ['src/core/Core.cpp:9:', 'cannot read (ENGINE)']),
    ('an include in a listed source of no usual kind',
     {'src/core/detail/Steps.inc': (WRITE, '#include "engine/Engine.h"\n'),
      'src/core/CMakeLists.txt': (APPEND, 'target_sources(core PRIVATE detail/Steps.inc)\n')},
     ['src/core/detail/Steps.inc:1:', 'core includes "engine/Engine.h"', 'listed after']),
    ('a link in the library\'s own CMakeLists',
     {'src/core/CMakeLists.txt': (APPEND, 'target_link_libraries(core PRIVATE engine)\n')},
     ['src/core/CMakeLists.txt:4:', 'core links engine', 'engine is listed after core']),
    ('a link made from another folder',
     {'src/engine/CMakeLists.txt': (APPEND, 'target_link_libraries(core INTERFACE engine)\n')},
     ['src/engine/CMakeLists.txt:', 'core links engine', 'listed after']),
    ('a link through an alias',
     {'src/engine/CMakeLists.txt': (APPEND, 'add_library(fixture::engine ALIAS engine)\n'),
      'src/core/CMakeLists.txt': (APPEND, 'target_link_libraries(core PUBLIC\n'
                                          '  fixture::engine)\n')},
     ['src/core/CMakeLists.txt:5:', 'core links fixture::engine, of engine', 'listed after']),
    ('a link in a generator expression',
     {'src/core/CMakeLists.txt': (APPEND, 'target_link_libraries(core PRIVATE '
                                          '$<$<CONFIG:Debug>:engine>)\n')},
     ['core links $<$<CONFIG:Debug>:engine>', 'generator expression']),
    ('a link to a library file',
     {'src/core/CMakeLists.txt': (APPEND, 'target_link_libraries(core PRIVATE '
                                          '${CMAKE_BINARY_DIR}/src/engine/libengine.a)\n')},
     ['libengine.a, which is no target of the build']),
    ('a library the table does not list',
     {'CMakeLists.txt': (APPEND, 'add_subdirectory(src/extra)\n'),
      'src/extra/CMakeLists.txt': (WRITE, 'add_library(extra STATIC Extra.cpp)\n'),
      'src/extra/Extra.cpp': (WRITE, 'int extra() { return 0; }\n')},
     ['src/extra/CMakeLists.txt: extra is not in the library table']),
    ('a source in a folder no target lists',
     {'src/core/hidden/Hidden.h': (WRITE, '#pragma once\n')},
     ['src/core/hidden/Hidden.h is in no library']),
    ('a library compiling a source of another\'s folder',
     {'src/engine/CMakeLists.txt': (APPEND, 'target_sources(engine PRIVATE ../core/Core.cpp)\n')},
     ['src/core holds sources of core and engine']),
    ('an arrow nothing stands for',
     {'src/engine/Engine.cpp': (REPLACE, ('#include "base/Base.h"\n', '')),
      'src/engine/CMakeLists.txt': (REPLACE, ('core base', 'core'))},
     ['the table says engine depends on base, but no include or link of engine stands for it']),
    ('a table naming a library nothing builds',
     {'docs/architecture.md': (REPLACE, ('engine ', 'ghost         → base\nengine '))},
     ['the table names ghost, which no CMakeLists under src/ builds']),
]


def remakes(edits):
    return any(path.endswith('CMakeLists.txt') for path in edits)


def self_test(cmake, generator, cxx):
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixture')
    model = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ArchitectureModel.cmake')
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, 'tree')
        build = os.path.join(scratch, 'build')
        shutil.copytree(fixture, root)

        def configure():
            run = subprocess.run([cmake, '-S', root, '-B', build, '-G', generator,
                                  '-DCMAKE_CXX_COMPILER=' + cxx, '-DCMAKE_BUILD_TYPE=Release',
                                  '-DARCHITECTURE_MODEL=' + model],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if run.returncode != 0:
                raise RuntimeError('the fixture does not configure:\n' + run.stdout)

        configure()
        faults = check(root, build, 'Release')
        if faults:
            failures.append('the fixture itself fails the check:\n  ' + '\n  '.join(faults))
        # The cases that change no CMakeLists go first, on the model configured above; each
        # other case configures the tree as it changed it.
        model_changed = False
        for name, edits, expected in sorted(CASES, key=lambda case: remakes(case[1])):
            kept = {}
            for path, (how, text) in edits.items():
                full = os.path.join(root, path)
                kept[path] = open(full, encoding='utf-8').read() if os.path.exists(full) else None
                if how == APPEND:
                    text = kept[path] + text
                elif how == REPLACE:
                    if text[0] not in kept[path]:
                        raise RuntimeError('%s: %s does not hold %r' % (name, path, text[0]))
                    text = kept[path].replace(text[0], text[1], 1)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, 'w', encoding='utf-8') as f:
                    f.write(text)
            if remakes(edits) or model_changed:
                configure()
                model_changed = remakes(edits)
            faults = check(root, build, 'Release')
            if not any(all(word in fault for word in expected) for fault in faults):
                failures.append('%s: no fault holds %s; the check said:\n  %s'
                                % (name, ', '.join(map(repr, expected)),
                                   '\n  '.join(faults) or 'nothing'))
            for path, text in kept.items():
                full = os.path.join(root, path)
                if text is None:
                    os.remove(full)
                    folder = os.path.dirname(full)
                    while folder != root and not os.listdir(folder):
                        os.rmdir(folder)
                        folder = os.path.dirname(folder)
                else:
                    with open(full, 'w', encoding='utf-8') as f:
                        f.write(text)
    print('\n'.join(failures) if failures else
          'the check caught each of the %d ways to break the fixture' % len(CASES))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', help='the project folder')
    parser.add_argument('--build', help='its configured build folder')
    parser.add_argument('--config', default='', help='the build configuration')
    parser.add_argument('--self-test', action='store_true')
    parser.add_argument('--cmake', default='cmake')
    parser.add_argument('--generator', default='Ninja')
    parser.add_argument('--cxx', default='c++')
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.cmake, args.generator, args.cxx)
    if not args.root or not args.build:
        parser.error('--root and --build are needed')
    faults = check(args.root, args.build, args.config)
    print('\n'.join(faults) if faults else
          'the libraries include and link one way, as the table says')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
