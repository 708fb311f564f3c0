// Small step builders for the extract tests.
import type { Part, StepLike } from './proposals';

export const text = (value: string): Part => ({ type: 'text', value });
export const el = (value: string): Part => ({ type: 'element', value });
export const url = (value: string): Part => ({ type: 'url', value });
export const param = (value: string, type: Part['type'] = 'text'): Part => ({ type, value, isVariable: true });

export const open = (u: Part): StepLike => ({
  kind: 'action',
  syntaxKey: 'open_url',
  parts: [{ type: 'action', value: 'Open URL' }, u],
});
export const input = (v: Part, e: Part): StepLike => ({
  kind: 'action',
  syntaxKey: 'input_value',
  parts: [{ type: 'action', value: 'Input value' }, v, { type: 'action', value: 'into' }, e],
});
export const click = (e: Part): StepLike => ({
  kind: 'action',
  syntaxKey: 'click_on_element',
  parts: [{ type: 'action', value: 'Click on' }, e],
});
export const comment = (t: string): StepLike => ({ kind: 'comment', parts: [{ type: 'comment', value: t }] });
