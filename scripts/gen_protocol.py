#!/usr/bin/env python3
"""Generates both sides of the command protocol from protocol/commands.json.

  gen_protocol.py cpp  TABLE OUT.hpp   C++ argument structs, decoders and the command table
  gen_protocol.py ts   TABLE OUT.ts    TypeScript argument and result types for invoke()

The table is the only place where a command's name, mode and argument order live.
"""
import json
import os
import re
import sys

CPP_TYPES = {
    "text": "std::string",
    "bool": "bool",
    "u32": "std::uint32_t",
    "u64": "std::uint64_t",
    "opt_text": "std::optional<std::string>",
    "opt_u32": "std::optional<std::uint32_t>",
    "texts": "std::vector<std::string>",
    "opt_texts": "std::optional<std::vector<std::string>>",
    "text_map": "TextMap",
    "json_map": "Json",
    "json": "Json",
}
ENUM_TYPES = {
    "text": "Text", "bool": "Bool", "u32": "U32", "u64": "U64", "opt_text": "OptText",
    "opt_u32": "OptU32", "texts": "Texts", "opt_texts": "OptTexts", "text_map": "TextMap",
    "json_map": "JsonMap", "json": "Json", "handle": "Handle", "window": "Window",
}
TS_TYPES = {
    "text": "string", "bool": "boolean", "u32": "number", "u64": "number",
    "opt_text": "string | null", "opt_u32": "number | null", "texts": "string[]",
    "opt_texts": "string[] | null", "text_map": "Record<string, string>",
    "json_map": "Record<string, JsonValue>", "json": "JsonValue",
}
OPTIONAL = {"opt_text", "opt_u32", "opt_texts"}
IMPLICIT = {"handle", "window"}
TS_BUILTINS = {"Record", "JsonValue", "JsonObject"}


def load(path):
    with open(path, encoding="utf-8") as f:
        table = json.load(f)["commands"]
    names = set()
    for c in table:
        if c["name"] in names:
            raise SystemExit(f"duplicate command {c['name']}")
        names.add(c["name"])
        if c["mode"] not in ("sync", "async"):
            raise SystemExit(f"bad mode for {c['name']}")
        for a in c["args"]:
            if a["type"] not in ENUM_TYPES:
                raise SystemExit(f"bad type {a['type']} in {c['name']}")
            if a["type"] not in IMPLICIT and "key" not in a:
                raise SystemExit(f"argument without key in {c['name']}")
    return table


def camel(name):
    return "".join(part.capitalize() for part in name.split("_"))


def gen_cpp(table):
    out = ["// Generated from protocol/commands.json by scripts/gen_protocol.py; edit the table, not this file.",
           "#pragma once", "", "#include <array>", "#include <cstdint>", "#include <optional>", "#include <string>",
           "#include <string_view>", "#include <vector>", "", '#include "core/args.hpp"', "",
           "namespace kestrafin::cmd {", ""]
    for i, c in enumerate(table):
        keyed = [a for a in c["args"] if a["type"] not in IMPLICIT]
        out.append(f"struct {camel(c['name'])} {{")
        out.append(f'  static constexpr std::string_view name = "{c["name"]}";')
        out.append(f"  static constexpr Mode mode = Mode::{c['mode']};")
        out.append(f"  static constexpr std::size_t index = {i};")
        out.append("  struct Args {")
        for a in keyed:
            out.append(f"    {CPP_TYPES[a['type']]} {a['key']}{{}};")
        out.append("  };")
        out.append("  static std::optional<std::string> decode(const Json& object, Args& out) {")
        if not keyed:
            out.append("    (void)object;")
            out.append("    (void)out;")
        for a in keyed:
            out.append(f'    if (auto error = decode_{a["type"]}(object, name, "{a["key"]}", out.{a["key"]})) return error;')
        out.append("    return std::nullopt;")
        out.append("  }")
        out.append("  // The decoded arguments as JSON (absent optional values as null): for tests and logs.")
        out.append("  static Json encode(const Args& args) {")
        out.append("    Json object = Json::object();")
        if not keyed:
            out.append("    (void)args;")
        for a in keyed:
            out.append(f'    object["{a["key"]}"] = arg_to_json(args.{a["key"]});')
        out.append("    return object;")
        out.append("  }")
        out.append("};")
        out.append("")
    out.append("template <class Visitor>")
    out.append("void for_each_command(Visitor&& visit) {")
    for c in table:
        out.append(f"  visit.template operator()<{camel(c['name'])}>();")
    out.append("}")
    out.append("")
    out.append("}  // namespace kestrafin::cmd")
    out.append("")
    out.append("namespace kestrafin::protocol {")
    out.append("")
    for c in table:
        specs = ", ".join(
            f'ArgSpec{{"{a.get("key", "")}", ArgType::{ENUM_TYPES[a["type"]]}}}' for a in c["args"])
        out.append(f"inline constexpr std::array<ArgSpec, {len(c['args'])}> args_{c['name']}{{{{{specs}}}}};")
    out.append("")
    out.append(f"inline constexpr std::array<CommandSpec, {len(table)}> command_table{{{{")
    for c in table:
        out.append(f'    CommandSpec{{"{c["name"]}", Mode::{c["mode"]}, "{c["subsystem"]}", args_{c["name"]}}},')
    out.append("}};")
    out.append("")
    out.append("}  // namespace kestrafin::protocol")
    return "\n".join(out) + "\n"


def gen_ts(table):
    idents = set()
    for c in table:
        idents.update(re.findall(r"\b[A-Z][A-Za-z0-9]*\b", c["result"]))
    imports = sorted(idents - {"Record"})
    out = ["// Generated from protocol/commands.json by scripts/gen_protocol.py; edit the table, not this file.",
           f"import type {{ {', '.join(sorted(set(imports) | {'JsonValue'}))} }} from '../records';", "",
           "export interface CommandArgs {"]
    for c in table:
        keyed = [a for a in c["args"] if a["type"] not in IMPLICIT]
        if not keyed:
            out.append(f"  {c['name']}: Record<string, never>;")
            continue
        fields = "; ".join(
            f"{a['key']}{'?' if a['type'] in OPTIONAL else ''}: {TS_TYPES[a['type']]}" for a in keyed)
        out.append(f"  {c['name']}: {{ {fields} }};")
    out.append("}")
    out.append("")
    out.append("export interface CommandResults {")
    for c in table:
        out.append(f"  {c['name']}: {c['result']};")
    out.append("}")
    out.append("")
    out.append("export type CommandName = keyof CommandArgs;")
    out.append("")
    out.append("export const ASYNC_COMMANDS: ReadonlySet<CommandName> = new Set<CommandName>([")
    for c in table:
        if c["mode"] == "async":
            out.append(f"  '{c['name']}',")
    out.append("]);")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("cpp", "ts"):
        raise SystemExit(__doc__)
    table = load(sys.argv[2])
    text = gen_cpp(table) if sys.argv[1] == "cpp" else gen_ts(table)
    try:
        with open(sys.argv[3], encoding="utf-8") as f:
            if f.read() == text:
                return  # unchanged: keep the timestamp so nothing rebuilds
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[3])), exist_ok=True)
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
