#!/usr/bin/env python3
"""Generates both sides of the interface contract from protocol/commands.json.

  gen_protocol.py cpp  TABLE OUTDIR   C++ headers under OUTDIR/protocol: commands.gen.hpp (argument
                                      structs, decoders, the command table), events.gen.hpp (event
                                      names and families), shell.gen.hpp (module operations and the
                                      page configuration keys)
  gen_protocol.py ts   TABLE OUTDIR   TypeScript: OUTDIR/protocol.ts (every type and name) and
                                      OUTDIR/commands.ts (the command names, re-exported)

The table is the only place where a command's, event's or module operation's name, argument
order and reply form live. Files are rewritten only when their text changes.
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
    "opt_bool": "std::optional<bool>",
    "opt_u32": "std::optional<std::uint32_t>",
    "opt_u64": "std::optional<std::uint64_t>",
    "texts": "std::vector<std::string>",
    "opt_texts": "std::optional<std::vector<std::string>>",
    "text_map": "TextMap",
    "opt_text_map": "std::optional<TextMap>",
    "json_map": "Json",
    "json": "Json",
    "opt_json": "std::optional<Json>",
}
ENUM_TYPES = {
    "text": "Text", "bool": "Bool", "u32": "U32", "u64": "U64", "opt_text": "OptText",
    "opt_u32": "OptU32", "texts": "Texts", "opt_texts": "OptTexts", "text_map": "TextMap",
    "json_map": "JsonMap", "json": "Json", "handle": "Handle", "window": "Window",
}
TS_TYPES = {
    "text": "string", "bool": "boolean", "u32": "number", "u64": "number",
    "opt_text": "string | null", "opt_bool": "boolean | null", "opt_u32": "number | null",
    "opt_u64": "number | null", "texts": "string[]", "opt_texts": "string[] | null",
    "text_map": "Record<string, string>", "opt_text_map": "Record<string, string> | null",
    "json_map": "Record<string, JsonValue>", "json": "JsonValue", "opt_json": "JsonValue",
}
COMMAND_TYPES = set(ENUM_TYPES)
MODULE_TYPES = set(CPP_TYPES)
OPTIONAL = {"opt_text", "opt_bool", "opt_u32", "opt_u64", "opt_texts", "opt_text_map", "opt_json"}
IMPLICIT = {"handle", "window"}
ENCODINGS = ("json", "json_text")
TS_BUILTINS = {"Record", "Array", "JsonValue", "JsonObject"}
HEADER = "// Generated from protocol/commands.json by scripts/gen_protocol.py; edit the table, not this file."


def fail(message):
    raise SystemExit(f"protocol/commands.json: {message}")


def check_args(owner, args, allowed):
    for a in args:
        if a["type"] not in allowed:
            fail(f"bad type {a['type']} in {owner}")
        if a["type"] not in IMPLICIT and "key" not in a:
            fail(f"argument without key in {owner}")


def module_command(op):
    if "module" in op:
        return f"module:{op['module']}|{op['operation']}"
    return f"plugin:{op['plugin']}|{op['operation']}"


def module_key(op):
    """The operation's name on the interface side: "Fs.readTextFile", "fs-watch.watch"."""
    return f"{op.get('module') or op['plugin']}.{op['operation']}"


def load(path):
    with open(path, encoding="utf-8") as f:
        table = json.load(f)
    seen = set()
    for c in table["commands"]:
        if c["name"] in seen:
            fail(f"duplicate command {c['name']}")
        seen.add(c["name"])
        if c["mode"] not in ("sync", "async"):
            fail(f"bad mode for {c['name']}")
        if c.get("encoding", "json") not in ENCODINGS:
            fail(f"bad encoding for {c['name']}")
        check_args(c["name"], c["args"], COMMAND_TYPES)
    seen = set()
    for e in table["events"]:
        if e["id"] in seen or not re.fullmatch(r"[a-z][a-z0-9_]*", e["id"]):
            fail(f"bad or duplicate event id {e['id']}")
        seen.add(e["id"])
        if "{" in e["name"] and not e["name"].endswith("{id}"):
            fail(f"an event family's id ends its name: {e['name']}")
    seen = set()
    for op in table["modules"]:
        if ("module" in op) == ("plugin" in op):
            fail(f"{op['operation']}: give exactly one of module and plugin")
        if module_command(op) in seen:
            fail(f"duplicate module operation {module_command(op)}")
        seen.add(module_command(op))
        check_args(module_command(op), op["args"], MODULE_TYPES)
    for entry in table["page_config"]:
        if not re.fullmatch(r"[a-zA-Z][a-zA-Z0-9]*", entry["key"]):
            fail(f"bad page configuration key {entry['key']}")
    for name in table["types"]:
        if name in TS_BUILTINS:
            fail(f"type {name} is built in")
    return table


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in re.split(r"[_\-]", name))


def lower_camel(name):
    text = camel(name)
    return text[0].lower() + text[1:]


def cpp_string(text):
    return json.dumps(text)  # a JSON string of ASCII text is a valid C++ literal


# ---------------------------------------------------------------------------------------
# C++


def cpp_decoder_struct(out, name_member, name_value, args, extra):
    """One struct with Args, decode() and encode(); `extra` are further constexpr members."""
    keyed = [a for a in args if a["type"] not in IMPLICIT]
    out.append(f"  static constexpr std::string_view {name_member} = {cpp_string(name_value)};")
    out.extend(f"  {line}" for line in extra)
    out.append("  struct Args {")
    for a in keyed:
        out.append(f"    {CPP_TYPES[a['type']]} {a['key']}{{}};")
    out.append("  };")
    out.append("  static std::optional<std::string> decode(const Json& object, Args& out) {")
    if not keyed:
        out.append("    (void)object;")
        out.append("    (void)out;")
    for a in keyed:
        out.append(f'    if (auto error = decode_{a["type"]}(object, {name_member}, "{a["key"]}", out.{a["key"]})) '
                   "return error;")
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


CPP_INCLUDES = ["#include <array>", "#include <cstdint>", "#include <optional>", "#include <string>",
                "#include <string_view>", "#include <vector>", "", '#include "core/args.hpp"', ""]


def gen_cpp_commands(table):
    commands = table["commands"]
    out = [HEADER, "#pragma once", ""] + CPP_INCLUDES + ["namespace kestrafin::cmd {", ""]
    for i, c in enumerate(commands):
        out.append(f"struct {camel(c['name'])} {{")
        encoding = c.get("encoding", "json")
        cpp_decoder_struct(out, "name", c["name"], c["args"], [
            f"static constexpr Mode mode = Mode::{c['mode']};",
            f"static constexpr ReplyEncoding encoding = ReplyEncoding::{encoding};",
            f"static constexpr std::size_t index = {i};",
        ])
        out.append("};")
        out.append("")
    out.append("template <class Visitor>")
    out.append("void for_each_command(Visitor&& visit) {")
    for c in commands:
        out.append(f"  visit.template operator()<{camel(c['name'])}>();")
    out.append("}")
    out.append("")
    out.append("}  // namespace kestrafin::cmd")
    out.append("")
    out.append("namespace kestrafin::protocol {")
    out.append("")
    for c in commands:
        specs = ", ".join(
            f'ArgSpec{{"{a.get("key", "")}", ArgType::{ENUM_TYPES[a["type"]]}}}' for a in c["args"])
        out.append(f"inline constexpr std::array<ArgSpec, {len(c['args'])}> args_{c['name']}{{{{{specs}}}}};")
    out.append("")
    out.append(f"inline constexpr std::array<CommandSpec, {len(commands)}> command_table{{{{")
    for c in commands:
        out.append(f'    CommandSpec{{"{c["name"]}", Mode::{c["mode"]}, "{c["subsystem"]}", args_{c["name"]}, '
                   f'ReplyEncoding::{c.get("encoding", "json")}, {cpp_string(c["result"])}}},')
    out.append("}};")
    out.append("")
    out.append("}  // namespace kestrafin::protocol")
    return "\n".join(out) + "\n"


def gen_cpp_events(table):
    out = [HEADER, "#pragma once", "", "#include <array>", "#include <cstdint>", "#include <string>",
           "#include <string_view>", "", "namespace kestrafin::events {", ""]
    for e in table["events"]:
        if e.get("doc"):
            out.append(f"// {e['doc']}")
        if e["name"].endswith("{id}"):
            prefix = e["name"][: -len("{id}")]
            out.append(f"inline constexpr std::string_view {e['id']}_prefix = {cpp_string(prefix)};")
            out.append(f"inline std::string {e['id']}(std::uint64_t id) {{")
            out.append(f"  return std::string({e['id']}_prefix) + std::to_string(id);")
            out.append("}")
        else:
            out.append(f"inline constexpr std::string_view {e['id']} = {cpp_string(e['name'])};")
    out.append("")
    out.append("struct EventSpec {")
    out.append("  std::string_view name;  // a family's name ends with \"{id}\"")
    out.append("  std::string_view from;  // \"back end\", \"menu\" or \"shell\"")
    out.append("  std::string_view payload;")
    out.append("};")
    out.append("")
    out.append(f"inline constexpr std::array<EventSpec, {len(table['events'])}> event_table{{{{")
    for e in table["events"]:
        out.append(f"    {{{cpp_string(e['name'])}, {cpp_string(e['from'])}, {cpp_string(e['payload'])}}},")
    out.append("}};")
    out.append("")
    out.append("}  // namespace kestrafin::events")
    return "\n".join(out) + "\n"


def gen_cpp_shell(table):
    ops = table["modules"]
    out = [HEADER, "#pragma once", ""] + CPP_INCLUDES + ["namespace kestrafin::shell_op {", ""]
    for op in ops:
        if op.get("doc"):
            out.append(f"// {op['doc']}")
        out.append(f"struct {camel(op.get('module') or op['plugin'])}{camel(op['operation'])} {{")
        cpp_decoder_struct(out, "command", module_command(op), op["args"], [
            f"static constexpr bool refused = {'true' if op.get('refused') else 'false'};",
        ])
        out.append("};")
        out.append("")
    out.append("template <class Visitor>")
    out.append("void for_each_operation(Visitor&& visit) {")
    for op in ops:
        out.append(f"  visit.template operator()<{camel(op.get('module') or op['plugin'])}{camel(op['operation'])}>();")
    out.append("}")
    out.append("")
    out.append(f"inline constexpr std::array<std::string_view, {len(ops)}> operation_table{{{{")
    for op in ops:
        out.append(f"    {cpp_string(module_command(op))},")
    out.append("}};")
    out.append("")
    out.append("// What the program hands the page: page key, then the configuration key it is read from.")
    out.append("struct PageConfigKey {")
    out.append("  std::string_view page_key;")
    out.append("  std::string_view config_key;")
    out.append("};")
    out.append(f"inline constexpr std::array<PageConfigKey, {len(table['page_config'])}> page_config_keys{{{{")
    for entry in table["page_config"]:
        out.append(f"    {{{cpp_string(entry['key'])}, {cpp_string(entry['config'])}}},")
    out.append("}};")
    out.append("")
    out.append("}  // namespace kestrafin::shell_op")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------
# TypeScript

TS_PREAMBLE = """\
// The contract between the interface and the program: every command, event, shell module
// operation and page configuration key, with their types. Names exported here:
//
//   JsonValue, JsonObject                 any JSON value; any JSON object
//   <record types>                        the records of replies, payloads and module results
//   CommandName, CommandArgs[C]           the commands and their arguments
//   CommandReplies[C]                     the reply value as it arrives (json_text: a string)
//   CommandResults[C]                     the same as CommandReplies (the older name)
//   CommandValues[C]                      the reply value once decoded (json_text parsed)
//   COMMAND_REPLY_ENCODING[C]             'json' or 'json_text'
//   ASYNC_COMMANDS                        the commands that run as tasks
//   decodeCommandReply(command, reply)    CommandReplies[C] -> CommandValues[C]; throws a
//                                         SyntaxError when json_text does not parse
//   EventName, EventPayloads[E]           the events with a fixed name
//   EVENTS                                event id -> name ('loginComplete' -> 'login_complete')
//   EventFamilyName, eventFamily          events whose name ends with a decimal id:
//                                         eventFamily.watchChanges(7) = 'watcher://debounced-event/7'
//   AnyEventName, EventPayload<E>         every event name, fixed or of a family, and its payload
//   ModuleOperation, ModuleArgs[O],       the shell's module and plugin operations by
//   ModuleResults[O]                      'Module.operation' ('Fs.readTextFile', 'fs-watch.watch')
//   MODULE_COMMANDS[O]                    the call name the shell answers ('module:Fs|readTextFile')
//   REFUSED_MODULE_OPERATIONS             operations always refused with the not-allowed error
//   PageConfig, PAGE_CONFIG_KEYS          what the program hands the page as `config`
"""


def ts_type_names(text):
    without_literals = re.sub(r"'[^']*'", "", text)
    return set(re.findall(r"\b[A-Z][A-Za-z0-9]*\b", without_literals))


def ts_field_name(name):
    optional = name.endswith("?")
    bare = name[:-1] if optional else name
    quoted = bare if re.fullmatch(r"[A-Za-z_$][A-Za-z0-9_$]*", bare) else json.dumps(bare)
    return quoted + ("?" if optional else "")


def ts_arg_type(a):
    if "ts" in a:
        return a["ts"]
    return TS_TYPES[a["type"]]


def ts_args_object(args, optional_nullable):
    keyed = [a for a in args if a["type"] not in IMPLICIT]
    if not keyed:
        return "Record<string, never>"
    fields = []
    for a in keyed:
        if a["type"] in OPTIONAL:
            base = ts_arg_type(a)
            if not optional_nullable or "ts" in a:
                base = base.replace(" | null", "")
            fields.append(f"{a['key']}?: {base}")
        else:
            fields.append(f"{a['key']}: {ts_arg_type(a)}")
    return "{ " + "; ".join(fields) + " }"


def gen_ts_protocol(table):
    types = table["types"]
    used = set()
    for c in table["commands"]:
        used |= ts_type_names(c["result"])
    for e in table["events"]:
        used |= ts_type_names(e["payload"])
    for op in table["modules"]:
        used |= ts_type_names(op["result"])
        for a in op["args"]:
            used |= ts_type_names(a.get("ts", ""))
    for t in types.values():
        used |= ts_type_names(t.get("ts", "")) | ts_type_names(" ".join(t.get("fields", {}).values()))
    missing = used - set(types) - TS_BUILTINS - {"D"}
    if missing:
        fail(f"types named but not declared: {', '.join(sorted(missing))}")

    out = [HEADER, TS_PREAMBLE]
    out.append("export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };")
    out.append("export type JsonObject = { [key: string]: JsonValue };")
    out.append("")
    for name, t in types.items():
        if t.get("doc"):
            out.append(f"/** {t['doc']} */")
        params = f"<{t['params']}>" if t.get("params") else ""
        if "fields" in t:
            out.append(f"export interface {name}{params} {{")
            for field, field_type in t["fields"].items():
                out.append(f"  {ts_field_name(field)}: {field_type};")
            out.append("}")
        else:
            out.append(f"export type {name}{params} = {t['ts']};")
    out.append("")

    def emit(head, lines, tail="}"):
        out.extend([head, *lines, tail, ""])

    def documented(doc, line):
        return ([f"  /** {doc} */"] if doc else []) + [line]

    commands = table["commands"]
    emit("export interface CommandArgs {", [f"  {c['name']}: {ts_args_object(c['args'], True)};" for c in commands])
    out.extend(["export type CommandName = keyof CommandArgs;", ""])
    emit("export interface CommandReplies {",
         [f"  {c['name']}: {'string' if c.get('encoding') == 'json_text' else c['result']};" for c in commands])
    out.extend(["export type CommandResults = CommandReplies;", ""])
    emit("export interface CommandValues {", [f"  {c['name']}: {c['result']};" for c in commands])
    out.extend(["export type ReplyEncoding = 'json' | 'json_text';", ""])
    emit("export const COMMAND_REPLY_ENCODING: { readonly [C in CommandName]: ReplyEncoding } = {",
         [f"  {c['name']}: '{c.get('encoding', 'json')}'," for c in commands], "};")
    emit("export const ASYNC_COMMANDS: ReadonlySet<CommandName> = new Set<CommandName>([",
         [f"  '{c['name']}'," for c in commands if c["mode"] == "async"], "]);")
    emit("export function decodeCommandReply<C extends CommandName>(command: C, reply: CommandReplies[C]): "
         "CommandValues[C] {", [
             "  if (COMMAND_REPLY_ENCODING[command] === 'json_text') {",
             "    return JSON.parse(reply as string) as CommandValues[C];",
             "  }",
             "  return reply as unknown as CommandValues[C];",
         ])

    fixed = [e for e in table["events"] if not e["name"].endswith("{id}")]
    families = [e for e in table["events"] if e["name"].endswith("{id}")]
    emit("export interface EventPayloads {",
         [line for e in fixed for line in documented(e.get("doc"), f"  {json.dumps(e['name'])}: {e['payload']};")])
    out.extend(["export type EventName = keyof EventPayloads;", ""])
    emit("export const EVENTS = {", [f"  {lower_camel(e['id'])}: {json.dumps(e['name'])}," for e in fixed],
         "} as const satisfies Record<string, EventName>;")
    emit("export interface EventFamilyPayloads {",
         [line for e in families
          for line in documented(e.get("doc"), f"  {json.dumps(e['name'][:-len('{id}')])}: {e['payload']};")])
    out.extend(["export type EventFamilyPrefix = keyof EventFamilyPayloads;",
                "export type EventFamilyName = `${EventFamilyPrefix}${number}`;", ""])
    emit("export const eventFamily = {",
         [f"  {lower_camel(e['id'])}: (id: number) => `{e['name'][:-len('{id}')]}${{id}}` as const," for e in families],
         "} as const;")
    out.extend(["export type AnyEventName = EventName | EventFamilyName;", "",
                "// A family's name is its prefix and a number; each prefix is tried in turn.",
                "export type EventPayload<E extends AnyEventName> = E extends EventName",
                "  ? EventPayloads[E]",
                "  : { [P in EventFamilyPrefix]: E extends `${P}${number}` ? EventFamilyPayloads[P] : never }[EventFamilyPrefix];",
                ""])

    ops = table["modules"]
    emit("export interface ModuleArgs {",
         [line for op in ops
          for line in documented(op.get("doc"), f"  '{module_key(op)}': {ts_args_object(op['args'], False)};")])
    out.extend(["export type ModuleOperation = keyof ModuleArgs;", ""])
    emit("export interface ModuleResults {", [f"  '{module_key(op)}': {op['result']};" for op in ops])
    emit("export const MODULE_COMMANDS: { readonly [O in ModuleOperation]: string } = {",
         [f"  '{module_key(op)}': '{module_command(op)}'," for op in ops], "};")
    emit("export const REFUSED_MODULE_OPERATIONS: ReadonlySet<ModuleOperation> = new Set<ModuleOperation>([",
         [f"  '{module_key(op)}'," for op in ops if op.get("refused")], "]);")

    emit("export interface PageConfig {", [f"  {entry['key']}?: string;" for entry in table["page_config"]])
    emit("export const PAGE_CONFIG_KEYS: readonly (keyof PageConfig)[] = [",
         [f"  '{entry['key']}'," for entry in table["page_config"]], "];")
    out.pop()  # no blank line at the end
    return "\n".join(out) + "\n"


def gen_ts_commands(_table):
    return "\n".join([
        HEADER,
        "// The command names and types under their first file name; protocol.ts holds everything.",
        "export type { CommandArgs, CommandName, CommandReplies, CommandResults, CommandValues } from './protocol';",
        "export { ASYNC_COMMANDS } from './protocol';",
    ]) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return  # unchanged: keep the timestamp so nothing rebuilds
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("cpp", "ts"):
        raise SystemExit(__doc__)
    table = load(sys.argv[2])
    out_dir = sys.argv[3]
    if sys.argv[1] == "cpp":
        files = {"protocol/commands.gen.hpp": gen_cpp_commands, "protocol/events.gen.hpp": gen_cpp_events,
                 "protocol/shell.gen.hpp": gen_cpp_shell}
    else:
        files = {"protocol.ts": gen_ts_protocol, "commands.ts": gen_ts_commands}
    for name, generate in files.items():
        write_if_changed(os.path.join(out_dir, name), generate(table))


if __name__ == "__main__":
    main()
