#!/usr/bin/env python3
"""The native module rule as a check: every #include "module/..." in src/ names the file's own
module or one that the graph in README.md places below it.

The graph is the indented lines "a → b, c" of README.md: module a uses b and c directly, and
with them whatever they use. A module is a folder of src/; src/main.cpp is the module "main".
Every module must appear in the graph and the graph must have no cycle, so that "below" means
one thing. Usage: check_modules.py [ROOT] (default: the tree this script is in).
"""

import pathlib
import re
import sys

EDGE = re.compile(r"^\s{4,}([a-z_]+) → ([a-z_]+(?:, [a-z_]+)*)\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]*"')


def read_graph(readme):
    graph = {}
    for line in readme.read_text(encoding="utf-8").splitlines():
        m = EDGE.match(line)
        if m:
            graph.setdefault(m.group(1), set()).update(m.group(2).split(", "))
    return graph


def below(graph, module, seen=None):
    seen = set() if seen is None else seen
    for used in graph.get(module, ()):
        if used not in seen:
            seen.add(used)
            below(graph, used, seen)
    return seen


def find_cycle(graph):
    state = {}

    def visit(node, path):
        state[node] = "open"
        for used in sorted(graph.get(node, ())):
            if state.get(used) == "open":
                return path + [node, used]
            if used not in state:
                found = visit(used, path + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def module_of(src, path):
    rel = path.relative_to(src)
    return rel.parts[0] if len(rel.parts) > 1 else rel.stem


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    graph = read_graph(root / "README.md")
    problems = []
    if not graph:
        problems.append("README.md: no module graph (indented lines \"module → module, ...\")")
    modules = {p.name for p in src.iterdir() if p.is_dir()}
    if (src / "main.cpp").exists():
        modules.add("main")
    named = set(graph) | {m for used in graph.values() for m in used}
    for m in sorted(modules - named):
        problems.append(f"src/{m}: a module the graph in README.md does not name")
    for m in sorted(named - modules):
        problems.append(f"README.md: the graph names {m}, which is no module of src/")
    cycle = find_cycle(graph)
    if cycle:
        problems.append("README.md: the graph has a cycle: " + " → ".join(cycle))

    files = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h") and p.is_file())
    for path in files:
        own = module_of(src, path)
        allowed = below(graph, own) | {own}
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or m.group(1) not in modules or m.group(1) in allowed:
                continue
            problems.append(
                f"{path.relative_to(root)}:{number}: {own} includes {m.group(1)}/, which the graph in "
                f"README.md does not place below {own}"
            )

    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print(f"module graph: the includes of {len(files)} files follow README.md.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
