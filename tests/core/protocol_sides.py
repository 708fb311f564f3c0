#!/usr/bin/env python3
"""Checks that the two generated sides of the protocol say the same thing: the TypeScript
(generated afresh into a temporary folder) and the C++ headers of the build.

  protocol_sides.py SOURCE_DIR GENERATED_DIR

Compared: command names with their mode, reply encoding and argument keys in order; event
names (families by their prefix); module operations with their argument keys and which are
refused; the page configuration keys. Prints each difference and exits 1 when there is one.
"""
import os
import re
import subprocess
import sys
import tempfile


def block(text, opener):
    """The body of the first `opener ... {` block, up to its closing brace at line start."""
    start = text.index(opener)
    start = text.index("{", start) + 1
    end = re.compile(r"^\}", re.M).search(text, start).start()
    return text[start:end]


def listed(text, opener):
    """The quoted names of a `new Set<...>([ ... ])` constant."""
    start = text.index("([", text.index(opener)) + 2
    return set(re.findall(r"'([^']+)'", text[start:text.index("])", start)]))


def ts_keys(fields):
    return [m.group(1) for m in re.finditer(r"(\w+)\??:", fields)] if fields.strip() != "Record<string, never>" else []


def read_ts(folder):
    with open(os.path.join(folder, "protocol.ts"), encoding="utf-8") as f:
        text = f.read()
    commands = {}
    for m in re.finditer(r"^  (\w+): (.*);$", block(text, "export interface CommandArgs"), re.M):
        body = m.group(2)
        commands[m.group(1)] = {"args": ts_keys(body[1:-1] if body.startswith("{") else body)}
    async_names = listed(text, "export const ASYNC_COMMANDS")
    encodings = dict(re.findall(r"^  (\w+): '(\w+)',$", block(text, "export const COMMAND_REPLY_ENCODING"), re.M))
    for name, command in commands.items():
        command["mode"] = "async" if name in async_names else "sync"
        command["encoding"] = encodings.get(name)
    events = set(re.findall(r'^  "([^"]+)":', block(text, "export interface EventPayloads"), re.M))
    events |= {p + "{id}" for p in re.findall(r'^  "([^"]+)":', block(text, "export interface EventFamilyPayloads"), re.M)}
    module_args = {k: ts_keys(v[1:-1] if v.startswith("{") else v)
                   for k, v in re.findall(r"^  '([^']+)': (.*);$", block(text, "export interface ModuleArgs"), re.M)}
    module_commands = dict(re.findall(r"^  '([^']+)': '([^']+)',$", block(text, "export const MODULE_COMMANDS"), re.M))
    refused = listed(text, "export const REFUSED_MODULE_OPERATIONS")
    modules = {module_commands[k]: {"args": v, "refused": k in refused} for k, v in module_args.items()}
    page = re.findall(r"^  (\w+)\?: string;$", block(text, "export interface PageConfig"), re.M)
    return commands, events, modules, page


def read_cpp(folder):
    def read(name):
        with open(os.path.join(folder, "protocol", name), encoding="utf-8") as f:
            return f.read()

    text = read("commands.gen.hpp")
    commands = {}
    for m in re.finditer(r'CommandSpec\{"(\w+)", Mode::(\w+), "\w+", args_\w+, ReplyEncoding::(\w+),', text):
        keys = re.search(r"args_%s\{\{(.*)\}\};" % m.group(1), text).group(1)
        commands[m.group(1)] = {"mode": m.group(2), "encoding": m.group(3),
                                "args": [k for k in re.findall(r'ArgSpec\{"(\w*)"', keys) if k]}
    events = set(re.findall(r'^    \{"([^"]+)", "', block(read("events.gen.hpp"), "event_table"), re.M))
    text = read("shell.gen.hpp")
    modules = {}
    for m in re.finditer(r'command = "([^"]+)";\n  static constexpr bool refused = (\w+);(.*?)\n\};', text, re.S):
        modules[m.group(1)] = {"refused": m.group(2) == "true",
                               "args": re.findall(r'decode_\w+\(object, command, "(\w+)"', m.group(3))}
    page = re.findall(r'^    \{"(\w+)", "\w+"\},$', block(text, "page_config_keys"), re.M)
    return commands, events, modules, page


def main():
    source, generated = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, os.path.join(source, "scripts", "gen_protocol.py"), "ts",
                        os.path.join(source, "protocol", "commands.json"), folder], check=True)
        ts = read_ts(folder)
    cpp = read_cpp(generated)
    problems = []
    for what, ts_side, cpp_side in zip(("commands", "events", "module operations", "page configuration keys"), ts, cpp):
        if not ts_side:
            problems.append(f"{what}: none read from the TypeScript side")
        if isinstance(ts_side, dict):
            for name in sorted(set(ts_side) | set(cpp_side)):
                if ts_side.get(name) != cpp_side.get(name):
                    problems.append(f"{what}: {name}: TypeScript {ts_side.get(name)}, C++ {cpp_side.get(name)}")
        elif ts_side != cpp_side:
            problems.append(f"{what} differ:\n  TypeScript {sorted(ts_side)}\n  C++        {sorted(cpp_side)}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"both sides agree: {len(ts[0])} commands, {len(ts[1])} events, {len(ts[2])} module operations, "
              f"{len(ts[3])} page configuration keys")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
