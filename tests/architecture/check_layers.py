"""The one-way rule of the libraries, checked against what the build compiles and links.

docs/architecture.md lists the libraries from the bottom up, each with the libraries it depends
on ("name → a, b"). Every library exports the whole src/ folder as its include folder, so a
header of a library above could be included, and linked, and would still build. This check
takes from the build (ArchitectureModel.cmake writes it into <build>/architecture/) every target
under src/ with its sources, include folders and own links, and fails when
  - a target under src/ is neither in the table nor built beside one that is, or the table
    names a library no CMakeLists under src/ builds;
  - a folder of src/ holds sources of two libraries, or sources of none;
  - an include folder a CMakeLists under src/ gives a target does not exist, lies outside the
    project and its build, or cannot be read (a generator expression), or a library does not
    export src/;
  - an include, in either form, resolved as the compiler resolves it (the including file's own
    folder for the quoted form, then the target's include folders), reaches a file of a library
    listed after the including one, one its arrows do not reach, or a file of no library;
  - an include cannot be read (a macro in place of the header's name);
  - a link names a library listed after the linking one or one its arrows do not reach, a
    target that is no library of the table, something that is no target, or a generator
    expression;
  - the table names a dependency that no include or link of the library stands for.

Includes and links are not the only ways to reach a library: a function declared by hand, a
header the build writes, a header forced on the compiler or a library's file among the link
options reach one as well. With --symbols the check reads the built libraries instead (nm), and
fails when a library of src/ (or a program's objects) needs a symbol that it does not define
itself, that no library its arrows reach defines, and that a library of the build does define:
a library listed after it, one its arrows do not reach, or one that is no library of the table
(the tests' code). A symbol no library of the build defines comes from outside the project (Qt,
the C++ library, libcurl...).

With --self-test it configures the fixture tree beside it with CMake, breaks it in each way
above in turn and fails unless the check fails each time with the expected message; the cases
for the symbols build the fixture.
"""

import argparse
import concurrent.futures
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
        self.own_includes = {}  # name -> [(property, folder as written)]
        self.sources = {}  # name -> [absolute paths]
        self.include_dirs = {}  # name -> [absolute folders, in order]
        self.built = {}  # name -> [the library's file, or the target's objects]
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
            elif fields[0] == 'include':
                self.own_includes.setdefault(fields[1], []).append((fields[2], fields[3]))
        for fields in self._rows(os.path.join(model, 'compile-%s.txt' % config)):
            _, source_dir, binary_dir = self.targets[fields[1]]
            items = [i for i in fields[2].split(';') if i] if len(fields) > 2 else []
            if fields[0] == 'sources':
                self.sources[fields[1]] = [self._source(i, source_dir, binary_dir)
                                           for i in items]
            elif fields[0] == 'includes':
                self.include_dirs[fields[1]] = [
                    os.path.realpath(os.path.join(source_dir, i)) for i in items]
            elif fields[0] in ('archive', 'objects'):
                self.built[fields[1]] = items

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


class Layers:
    """The library table and the build, each target under src/ placed in a library of the
    table; faults holds what could not be placed."""

    def __init__(self, root, build_dir, config):
        self.root = os.path.realpath(root)
        self.src = os.path.join(self.root, 'src')
        self.order, self.arrows = read_table(os.path.join(self.root, 'docs', 'architecture.md'))
        self.build = Build(build_dir, config)
        self.allowed = {name: reach(name, self.arrows) for name in self.order}
        self.faults = []
        build = self.build

        # Each target under src/ is a library of the table, or part of the one built beside it.
        self.ours = {name for name, (_, folder, _) in build.targets.items()
                     if inside(folder, self.src)}
        self.library = {name: name for name in self.ours if name in self.order}
        for name in sorted(self.ours - set(self.library)):
            folder = build.targets[name][1]
            beside = sorted(n for n in self.library if build.targets[n][1] == folder)
            if len(beside) == 1:
                self.library[name] = beside[0]
            else:
                self.faults.append(
                    '%s/CMakeLists.txt: %s is not in the library table%s'
                    % (self.rel(folder), name,
                       ', and no library of the table is built beside it' if not beside
                       else '; it is built beside %s, so it is part of no one library'
                       % ' and '.join(beside)))
        for name in self.order:
            if name not in self.ours:
                self.faults.append('the table names %s, which no CMakeLists under src/ builds'
                                   % name)

    def rel(self, path):
        return os.path.relpath(path, self.root)

    def rule(self, lib, other):
        """Why lib may not depend on other, or None when it may."""
        if lib not in self.order or other not in self.order:
            return None
        if self.order.index(other) > self.order.index(lib):
            return '%s is listed after %s in the library table' % (other, lib)
        if other not in self.allowed[lib]:
            return 'the arrows of %s do not reach %s' % (lib, other)
        return None


def include_folder_faults(layers):
    """The include folders the CMakeLists under src/ give their targets: each a folder of the
    project or its build, and every library's exported ones holding src/."""
    build, faults = layers.build, []
    for name in sorted(layers.ours):
        kind, source_dir, _ = build.targets[name]
        where = layers.rel(os.path.join(source_dir, 'CMakeLists.txt'))
        exported, seen = set(), set()
        for prop, item in build.own_includes.get(name, []):
            folder = item
            if folder.startswith('$<BUILD_INTERFACE:') and folder.endswith('>'):
                folder = folder[len('$<BUILD_INTERFACE:'):-1]
            elif folder.startswith('$<INSTALL_INTERFACE:'):
                continue
            if '$<' in folder:
                faults.append('%s: %s has the include folder %s, a generator expression the '
                              'check cannot read' % (where, name, item))
                continue
            folder = os.path.realpath(os.path.join(source_dir, folder))
            if prop == 'INTERFACE_INCLUDE_DIRECTORIES':
                exported.add(folder)
            if folder in seen:
                continue  # a public folder is in both properties
            seen.add(folder)
            if not os.path.isdir(folder):
                faults.append('%s: %s has the include folder %s, which does not exist'
                              % (where, name, item))
            elif not inside(folder, layers.root) and not (build.folder
                                                          and inside(folder, build.folder)):
                faults.append('%s: %s has the include folder %s, which lies outside the '
                              'project and its build' % (where, name, item))
        if kind == 'STATIC_LIBRARY' and layers.src not in exported:
            faults.append('%s: %s does not export src/ as its include folder, as every '
                          'library does' % (where, name))
    return faults


def check(root, build_dir, config):
    """The faults found in includes and links, one line each."""
    layers = Layers(root, build_dir, config)
    root, src, order, arrows = layers.root, layers.src, layers.order, layers.arrows
    build, library, rel = layers.build, layers.library, layers.rel
    faults = layers.faults + include_folder_faults(layers)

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

    def judge(lib, other, where, what):
        """Records that lib depends on other, and says so when the table forbids it; where
        is the place, or a function that finds it (finding a link's place takes a walk)."""
        stands_for.setdefault(lib, set()).add(other)
        rule = layers.rule(lib, other)
        if rule:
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


# Reading symbols: nm's portable form, external symbols only, each line led by its file (and
# the archive's member), so that a fault can name the object that needs the symbol.
UNDEFINED = 'Uwv'  # undefined, weak undefined, weak undefined object


def symbol_tables(nm, paths):
    """For each library file or object, (defined, needed): the external names it defines, and
    each name it needs with the object (an archive's member) that needs it first. Each run of
    nm reads many files (it takes a while to start) and a few runs go side by side."""
    tables = {path: (set(), {}) for path in paths}

    def read(chunk):
        run = subprocess.run([nm, '-P', '-g', '-A'] + chunk, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, errors='replace')
        if run.returncode != 0:
            raise RuntimeError('%s failed: %s' % (nm, run.stderr.strip()))
        return run.stdout

    runs = max(1, min(4, len(paths) // 8))
    chunks = [paths[i::runs] for i in range(runs) if paths[i::runs]]
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(chunks) or 1) as pool:
        outputs = list(pool.map(read, chunks))
    for output in outputs:
        for line in output.splitlines():
            head, colon, rest = line.rpartition(': ')
            fields = rest.split()
            if not colon or len(fields) < 2:
                continue
            path, member = head, os.path.basename(head)
            if head.endswith(']') and '[' in head:
                path, member = head[:head.rindex('[')], head[head.rindex('[') + 1:-1]
            if path not in tables:
                continue
            defined, needed = tables[path]
            name, kind = fields[0], fields[1]
            if kind in UNDEFINED:
                needed.setdefault(name, member)
            else:
                defined.add(name)
    return tables


def demangled(names):
    """The names as the source spells them, where c++filt is at hand."""
    names = sorted(names)
    tool = shutil.which('c++filt')
    if not tool or not names:
        return {name: name for name in names}
    run = subprocess.run([tool], input='\n'.join(names) + '\n', stdout=subprocess.PIPE,
                         text=True)
    lines = run.stdout.split('\n')
    if run.returncode != 0 or len(lines) < len(names):
        return {name: name for name in names}
    return dict(zip(names, lines))


def check_symbols(root, build_dir, config, nm):
    """The faults found in the built libraries' symbols, one line each."""
    layers = Layers(root, build_dir, config)
    build, rel = layers.build, layers.rel
    faults = []

    # Every file must be there, and built after the sources of ours its target lists (what the
    # build generates it may touch at any build).
    for name, paths in sorted(build.built.items()):
        missing = [p for p in paths if not os.path.isfile(p)]
        if missing:
            faults.append('%s is not built: build the project before this check'
                          % rel(missing[0]))
            continue
        if not paths:
            continue
        # The newest of the target's files: a build recompiles every object whose source
        # changed, but leaves the others as old as they were.
        built = max(os.path.getmtime(p) for p in paths)
        newer = [p for p in build.sources.get(name, [])
                 if inside(p, layers.root) and not (build.folder and inside(p, build.folder))
                 and os.path.isfile(p) and os.path.getmtime(p) > built]
        if newer:
            faults.append('%s changed after %s was built: build the project before this check'
                          % (rel(newer[0]), name))
    if faults:
        return faults

    tables = symbol_tables(nm, sorted({p for paths in build.built.values() for p in paths}))

    def owner(name):
        return layers.library.get(name, name)

    defined_by = {}  # symbol -> the libraries (or other targets) that define it
    defines, needs = {}, {}  # library -> its symbols; library -> {symbol: (target, member)}
    for name, paths in build.built.items():
        for path in paths:
            defined, needed = tables[path]
            for symbol in defined:
                defined_by.setdefault(symbol, set()).add(owner(name))
            if name in layers.library:
                defines.setdefault(owner(name), set()).update(defined)
                wanted = needs.setdefault(owner(name), {})
                for symbol, member in needed.items():
                    wanted.setdefault(symbol, (name, member))

    found = {}  # (library, owner) -> [(symbol, target, member)]
    for lib, wanted in sorted(needs.items()):
        allowed = layers.allowed.get(lib, set())
        for symbol, (name, member) in wanted.items():
            if symbol in defines[lib]:
                continue
            owners = defined_by.get(symbol, set()) - {lib}
            if not owners or owners & allowed:
                continue  # outside the project, or where the arrows lead
            for other in owners:
                found.setdefault((lib, other), []).append((symbol, name, member))
    readable = demangled({symbol for uses in found.values() for symbol, _, _ in uses})
    for (lib, other), uses in sorted(found.items()):
        uses.sort(key=lambda use: (use[1], use[2], readable[use[0]]))
        symbol, name, member = uses[0]
        part = '' if name == lib else ' (target %s)' % name
        more = (' and %d more of its symbols' % (len(uses) - 1)) if len(uses) > 1 else ''
        if other in layers.order:
            whose = '%s; %s' % (other, layers.rule(lib, other))
        else:
            whose = '%s (%s), which is no library of the table' % (
                other, rel(build.targets[other][1]))
        faults.append('%s (%s): %s%s uses %s%s, of %s'
                      % (rel(build.targets[name][1]), member, lib, part, readable[symbol], more,
                         whose))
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
    ('an include folder that does not exist',
     {'src/core/CMakeLists.txt': (APPEND, 'target_include_directories(core PRIVATE '
                                          '${PROJECT_SOURCE_DIR}/include)\n')},
     ['src/core/CMakeLists.txt: core has the include folder', '/include, which does not exist']),
    ('an include folder a formatter mangled',
     {'src/side/CMakeLists.txt': (REPLACE, ('${PROJECT_SOURCE_DIR}/src',
                                            '$ {PROJECT_SOURCE_DIR} / src'))},
     ['src/side/CMakeLists.txt: side has the include folder /, which lies outside the project']),
    ('a library that does not export src/',
     {'src/base/CMakeLists.txt': (REPLACE, ('PUBLIC', 'PRIVATE'))},
     ['src/base/CMakeLists.txt: base does not export src/']),
]

# What only the symbols of the built fixture show: a library reached with no include or link
# the check above reads.
CALLS_ENGINE = 'int coreEngine()\n{\n    return engine();\n}\n'
SYMBOL_CASES = [
    ('a function of a later library declared by hand',
     {'src/core/Core.cpp': (APPEND, 'int engine();\n' + CALLS_ENGINE)},
     ['src/core (Core.cpp.o): core uses engine(), of engine', 'engine is listed after core']),
    ('a header the build writes',
     {'src/core/CMakeLists.txt': (APPEND, 'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/made/Made.h '
                                          '"#include \\"engine/Engine.h\\"\\n")\n'
                                          'target_include_directories(core PRIVATE '
                                          '${CMAKE_CURRENT_BINARY_DIR}/made)\n'),
      'src/core/Core.cpp': (APPEND, '#include "Made.h"\n' + CALLS_ENGINE)},
     ['src/core (Core.cpp.o): core uses engine(), of engine', 'engine is listed after core']),
    ('a later library\'s file among the link options',
     {'src/core/CMakeLists.txt': (APPEND, 'target_link_options(core INTERFACE '
                                          '$<TARGET_FILE:engine>)\n'),
      'src/core/Core.cpp': (APPEND, 'int engine();\n' + CALLS_ENGINE)},
     ['src/core (Core.cpp.o): core uses engine(), of engine', 'engine is listed after core']),
    ('a header forced on the compiler',
     {'src/core/CMakeLists.txt': (APPEND, 'target_compile_options(core PRIVATE -include '
                                          '${PROJECT_SOURCE_DIR}/src/engine/Engine.h)\n'),
      'src/core/Core.cpp': (APPEND, CALLS_ENGINE)},
     ['src/core (Core.cpp.o): core uses engine(), of engine', 'engine is listed after core']),
    ('a library the arrows do not reach, declared by hand',
     {'src/engine/Engine.cpp': (APPEND, 'int side();\n\nint engineSide()\n{\n'
                                        '    return side();\n}\n')},
     ['src/engine (Engine.cpp.o): engine uses side(), of side',
      'the arrows of engine do not reach side']),
    ('a program that takes a library by its file',
     {'src/engine/main.cpp': (APPEND, 'int side();\n\nint appSide()\n{\n'
                                      '    return side();\n}\n'),
      'src/engine/CMakeLists.txt': (APPEND, 'target_link_options(fixture_app PRIVATE '
                                            '$<TARGET_FILE:side>)\n')},
     ['src/engine (main.cpp.o): engine (target fixture_app) uses side(), of side',
      'the arrows of engine do not reach side']),
    ('a library that uses the tests\' code',
     {'CMakeLists.txt': (APPEND, 'add_subdirectory(tests/helper)\n'),
      'tests/helper/CMakeLists.txt': (WRITE, 'add_library(helper STATIC Helper.cpp)\n'),
      'tests/helper/Helper.cpp': (WRITE, 'int helper()\n{\n    return 3;\n}\n'),
      'src/base/Base.cpp': (APPEND, 'int helper();\n\nint baseHelper()\n{\n'
                                    '    return helper();\n}\n')},
     ['src/base (Base.cpp.o): base uses helper(), of helper (tests/helper), which is no library '
      'of the table']),
]


def remakes(edits):
    return any(path.endswith('CMakeLists.txt') for path in edits)


def self_test(cmake, generator, cxx, nm):
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixture')
    model = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ArchitectureModel.cmake')
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, 'tree')
        build = os.path.join(scratch, 'build')
        shutil.copytree(fixture, root)

        def run(command, what):
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True)
            if done.returncode != 0:
                raise RuntimeError('the fixture does not %s:\n%s' % (what, done.stdout))

        def configure():
            run([cmake, '-S', root, '-B', build, '-G', generator, '-DCMAKE_CXX_COMPILER=' + cxx,
                 '-DCMAKE_BUILD_TYPE=Release', '-DARCHITECTURE_MODEL=' + model], 'configure')

        def layers():
            return check(root, build, 'Release')

        def symbols():
            try:
                run([cmake, '--build', build], 'build')
            except RuntimeError as e:
                return [str(e)]
            return check_symbols(root, build, 'Release', nm)

        configure()
        faults = layers() + symbols()
        if faults:
            failures.append('the fixture itself fails the check:\n  ' + '\n  '.join(faults))
        # The cases that change no CMakeLists go first, on the model configured above; each
        # other case configures the tree as it changed it, and the next one as it was again.
        model_changed = False
        for cases, judge in ((CASES, layers), (SYMBOL_CASES, symbols)):
            for name, edits, expected in sorted(cases, key=lambda case: remakes(case[1])):
                kept = {}
                for path, (how, text) in edits.items():
                    full = os.path.join(root, path)
                    kept[path] = (open(full, encoding='utf-8').read() if os.path.exists(full)
                                  else None)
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
                faults = judge()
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
          'the check caught each of the %d ways to break the fixture'
          % (len(CASES) + len(SYMBOL_CASES)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', help='the project folder')
    parser.add_argument('--build', help='its configured build folder')
    parser.add_argument('--config', default='', help='the build configuration')
    parser.add_argument('--symbols', action='store_true',
                        help='check the built libraries\' symbols rather than includes and links')
    parser.add_argument('--self-test', action='store_true')
    parser.add_argument('--cmake', default='cmake')
    parser.add_argument('--generator', default='Ninja')
    parser.add_argument('--cxx', default='c++')
    parser.add_argument('--nm', default='nm')
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.cmake, args.generator, args.cxx, args.nm)
    if not args.root or not args.build:
        parser.error('--root and --build are needed')
    if args.symbols:
        faults = check_symbols(args.root, args.build, args.config, args.nm)
        print('\n'.join(faults) if faults else
              'each library takes symbols only from itself, the libraries its arrows reach '
              'and outside the project')
    else:
        faults = check(args.root, args.build, args.config)
        print('\n'.join(faults) if faults else
              'the libraries include and link one way, as the table says')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
