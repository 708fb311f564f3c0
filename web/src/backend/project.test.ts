import { describe, expect, it } from 'vitest';
import { functionNodeUpdate } from './project';

describe('function node updates', () => {
  it('sends fn_id as a number', () => {
    expect(functionNodeUpdate({ fn_id: '12', label: 'x' })).toEqual({ fn_id: 12, label: 'x' });
    expect(functionNodeUpdate({ fn_id: 7 })).toEqual({ fn_id: 7 });
    expect(() => functionNodeUpdate({ fn_id: 'abc' })).toThrow(/integer/);
    expect(() => functionNodeUpdate({})).toThrow(/integer/);
  });
});
