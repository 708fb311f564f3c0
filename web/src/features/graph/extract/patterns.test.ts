// The line patterns sent with the candidate search must tell every step of the catalog apart:
// each syntax's pattern takes the lines the writer writes for it, and no other syntax's pattern
// does, also when the values hold the regular expressions' own characters.
import { describe, expect, it } from 'vitest';
import {
  buildSyntaxPatterns,
  defaultCatalog,
  type StepSyntax,
  type TestCaseType,
} from '../../../formats/steps/catalog';
import { buildStep, variableRef } from '../../../formats/steps/build';
import type { StepPart } from '../../../formats/steps/model';
import { writeStepLine } from '../../../formats/steps/stepLine';

type Variant = 'values' | 'variables' | 'parameters';

function lineFor(syntax: StepSyntax, variant: Variant): string {
  const values = syntax.parts
    .filter((part) => part.type !== 'action')
    .map((part, i): string | Partial<StepPart> => {
      if (part.type === 'comparator') return part.options?.[i % (part.options.length || 1)] ?? 'equals';
      if (variant === 'variables') return variableRef(`v${i}`);
      if (part.type === 'boolean') return 'true';
      if (part.type === 'element' && variant === 'parameters')
        return { value: 'Row (1)?', locatorParams: [{ name: 'row', value: '2' }] };
      if ((part.type === 'api' || part.type === 'db_query_function') && variant === 'parameters')
        return { value: 'users > get', args: [{ type: 'text' as const, value: 'a+b' }] };
      return `a.b+(c)? $${i}^`;
    });
  return writeStepLine(buildStep(syntax.key, values)).trim();
}

describe.each<TestCaseType>(['web', 'mobile'])('%s line patterns', (type) => {
  const patterns = Object.entries(buildSyntaxPatterns(type)).map(([key, source]) => ({ key, re: new RegExp(source) }));
  const syntaxes = defaultCatalog.ownList(type);

  it('cover every syntax of the list, plus calls and comments', () => {
    expect(patterns.map((p) => p.key).sort()).toEqual([...syntaxes.map((s) => s.key), 'comments', 'function'].sort());
  });

  it.each<Variant>(['values', 'variables', 'parameters'])(
    'match each written step (%s) by its own syntax only',
    (variant) => {
      const wrong: string[] = [];
      for (const syntax of syntaxes) {
        const line = lineFor(syntax, variant);
        const matched = patterns.filter((p) => p.re.test(line)).map((p) => p.key);
        if (matched.length !== 1 || matched[0] !== syntax.key)
          wrong.push(`${syntax.key}: ${line} -> [${matched.join(', ')}]`);
      }
      expect(wrong).toEqual([]);
    },
  );
});
