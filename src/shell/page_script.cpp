#include "shell/page_script.hpp"

#include <utility>

#include "core/json.hpp"
#include "protocol/shell.gen.hpp"

namespace kestrafin::shell {
namespace {

// `text` inside a single-quoted script string: quotes, backslashes and anything outside
// printable ASCII escaped, so no value can end the string or the script.
std::string quoted_for_script(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'' && c != '<') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    }
  }
  return out;
}

}  // namespace

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string scripts = "script-src 'self'";
  for (auto hash : script_hashes) {
    scripts += ' ';
    scripts += hash;
  }
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: https:; font-src 'self' data:; worker-src 'self' blob:; "
         "connect-src 'self' https: wss: http://localhost:* http://127.0.0.1:* ws://localhost:* ws://127.0.0.1:*; "
         "object-src 'none'; base-uri 'self'; frame-src 'self'; form-action 'self'";
}

bool is_app_address(std::string_view uri) {
  if (!uri.starts_with(app_origin)) return false;
  auto rest = uri.substr(app_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string page_config_json(const Config& config) {
  // The OAuth client goes along because the page renews the sign-in itself with it (the
  // product has one client, shared with the back end); the crash-report endpoint because the
  // page reports its own crashes (its key is the public, send-only kind every client carries).
  Json page = Json::object();
  for (auto [page_key, config_key] : shell_op::page_config_keys) {
    if (config.has(config_key) && config.values().at(std::string(config_key)).is_string()) {
      page[std::string(page_key)] = config.text(config_key);
    }
  }
  return page.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string bridge_script(std::string_view invoke_key, std::string_view page_config) {
  // The key is our own hexadecimal text and the configuration ASCII JSON made by
  // page_config_json, parsed again by the page; the only other value placed in script source is the
  // shortcut operation's name from the protocol table.
  std::string script = R"JS((function () {
  'use strict';
  if (window.location.protocol !== 'kestrafin:' || window.top !== window || window.__KESTRAFIN_INTERNALS__) return;
  const invokeKey = '@KEY@';
  const channel = window.webkit.messageHandlers.kestrafin;
  const callbacks = new Map();
  const listeners = new Map();
  let nextId = 1;
  function register(fn) {
    const id = nextId++;
    callbacks.set(id, fn);
    return id;
  }
  const config = Object.freeze(JSON.parse('@CONFIG@'));
  const internals = {
    config: config,
    invoke(cmd, args) {
      return new Promise(function (resolve, reject) {
        const ok = register(function (value) { callbacks.delete(err); resolve(value); });
        const err = register(function (value) { callbacks.delete(ok); reject(value); });
        const message = Object.assign({}, args || {}, { cmd: cmd, callback: ok, error: err, __invokeKey: invokeKey });
        channel.postMessage(JSON.stringify(message));
      });
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = { handler: handler };
      set.add(entry);
      return function () { set.delete(entry); };
    },
    onReply(id, text) {
      const fn = callbacks.get(id);
      if (!fn) return;
      callbacks.delete(id);
      fn(JSON.parse(text));
    },
    onEvent(event, text) {
      const set = listeners.get(event);
      if (!set || set.size === 0) return;
      const payload = JSON.parse(text);
      for (const entry of Array.from(set)) {
        try { entry.handler(payload); } catch (error) { console.error(error); }
      }
    },
  };
  Object.defineProperty(window, '__KESTRAFIN_INTERNALS__', { value: Object.freeze(internals) });
  // The window's menu takes Ctrl+N and Ctrl+O before the page; a key event that reached
  // the page directly (an automation session, an input method) is handed to the menu here.
  window.addEventListener('keydown', function (event) {
    if (!event.ctrlKey || event.altKey || event.shiftKey || event.metaKey || event.repeat) return;
    const key = event.key.toLowerCase();
    if (key !== 'n' && key !== 'o') return;
    event.preventDefault();
    internals.invoke('@ACCELERATOR@', { id: key === 'n' ? 'new' : 'open' }).catch(function () {});
  }, true);
})();
)JS";
  script.replace(script.find("@KEY@"), 5, invoke_key);
  script.replace(script.find("@CONFIG@"), 8, quoted_for_script(page_config));
  auto accelerator = script.find("@ACCELERATOR@");
  script.replace(accelerator, 13, shell_op::MenuAccelerator::command);
  return script;
}

}  // namespace kestrafin::shell
