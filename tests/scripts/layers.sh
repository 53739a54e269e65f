#!/usr/bin/env bash
# The layers of the product, read from its includes. They depend one way, downwards:
#
#   onec > automation > ui > cashlink > engine > link > Units > platform
#
# platform/ is the ground floor: its files include nothing of the product but platform/
# itself (and the system's headers). Above it, the folders form no cycle: a folder includes
# only folders below it. The headers generated from automation/Tamok.tsv (the COM interface)
# are the contract every COM client compiles against, the settings interface among them; they
# are not counted as a folder. Tests and their doubles (tests/) may include every layer.
#
# Fails, naming the includes, on a platform file that includes a product header, on a cycle
# of folders, and on a quoted include that names no file of the tree.
set -uo pipefail
root="${TAMOK_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
exec python3 - "$root" <<'EOF'
import os
import re
import sys

root = sys.argv[1]
sources = (".h", ".hpp", ".c", ".cpp", ".inc")

def has_sources(folder):
    return any(n.endswith(sources) for _, _, files in os.walk(folder) for n in files)

folders = sorted(
    d for d in os.listdir(root)
    if d not in ("tests", "build", "dist") and not d.startswith(".")
    and os.path.isdir(os.path.join(root, d)) and has_sources(os.path.join(root, d)))

generated = set()
with open(os.path.join(root, "automation", "CMakeLists.txt"), encoding="utf-8") as f:
    generated.update(re.findall(r"\$\{gen\}/([\w.]+)", f.read()))

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
edges = {}  # (from folder, to folder) -> first "file:line: include"
failures = []
for folder in folders:
    for top, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not name.endswith(sources):
                continue
            path = os.path.join(top, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                m = include.match(line)
                if not m:
                    continue
                target = m.group(1)
                where = f"{rel}:{number}: #include \"{target}\""
                if os.path.isfile(os.path.join(root, target)):
                    to = target.split("/")[0]
                elif os.path.isfile(os.path.join(top, target)):
                    to = os.path.relpath(os.path.join(top, target), root).split("/")[0]
                elif target in generated:
                    continue
                else:
                    failures.append(f"{where}: no such file in the tree")
                    continue
                if folder == "platform" and to != "platform":
                    failures.append(f"{where}: the platform layer includes a product header")
                if to != folder:
                    edges.setdefault((folder, to), where)

graph = {f: sorted(t for (s, t) in edges if s == f) for f in folders}

# Depth-first search: a grey folder met again closes a cycle.
state = {f: "white" for f in folders}
stack = []
order = []

def visit(f):
    state[f] = "grey"
    stack.append(f)
    for t in graph[f]:
        if state[t] == "grey":
            cycle = stack[stack.index(t):] + [t]
            failures.append("folders include each other: " + " > ".join(cycle))
            for a, b in zip(cycle, cycle[1:]):
                failures.append(f"  {edges[(a, b)]}")
        elif state[t] == "white":
            visit(t)
    stack.pop()
    state[f] = "black"
    order.append(f)

for f in folders:
    if state[f] == "white":
        visit(f)

for line in failures:
    print("FAIL layers:", line)
if failures:
    sys.exit(1)
print("layers, from the top:", " > ".join(reversed(order)))
EOF
