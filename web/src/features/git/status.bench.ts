// @vitest-environment happy-dom
// On demand (npm run bench): the changes view of a large working copy with 500 changes. The
// status refresh after a change notice reads the back end's list (the back end's own pass is
// measured against `git status --porcelain` by bench/git_status.cpp); here the interface's
// part: decoding and grouping the 500 entries, and drawing the view with its 500 rows.
// Peers measured in the same run: a bare JSON.parse of the same reply, and React drawing 500
// plain list items.
import { createElement } from 'react';
import { act, cleanup, render } from '@testing-library/react';
import { bench, describe } from 'vitest';
import { decodeStatusList } from '../../backend/git';
import { gitProgram } from '../../test/gitProgram';
import { GitView } from './GitView';
import { groupStatus } from './status';

const CHANGES = 500;
const entries = Array.from({ length: CHANGES }, (_, i) => {
  const path = `suite${Math.floor(i / 50)}/case${i}.web.tc.zelt`;
  return { [path]: i % 5 === 0 ? [2, 9] : i % 7 === 0 ? [8] : [9] };
});
const reply = JSON.stringify(entries);

describe(`status refresh with ${CHANGES} changes`, () => {
  bench('decode and group the status list', () => {
    groupStatus(decodeStatusList(reply));
  });
  bench('peer: JSON.parse of the same reply', () => {
    JSON.parse(reply);
  });
});

describe(`changes view with ${CHANGES} changes`, () => {
  bench('open the view and draw every row', async () => {
    gitProgram({ get_repo_status: () => reply });
    await act(async () => {
      render(createElement(GitView, { projectPath: '/p', projectId: 'p1', changeTick: 0 }));
    });
    for (let i = 0; i < 100 && document.querySelectorAll('.git-changes li').length < CHANGES; i++) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    }
    cleanup();
  });
  bench('peer: React draws 500 plain list items', async () => {
    await act(async () => {
      render(
        createElement(
          'ul',
          null,
          entries.map((e) => createElement('li', { key: Object.keys(e)[0] }, Object.keys(e)[0])),
        ),
      );
    });
    cleanup();
  });
});
