import { describe, expect, it } from 'vitest';
import {
  parseProjectPreferences,
  parseUserPreferences,
  projectPreferenceFileName,
  serializeUserPreferences,
} from './preferences';

describe('user preferences', () => {
  it('writes the defaults with four-space indentation when the file is missing or broken', () => {
    for (const stored of [null, '', 'not json', '[1,2]']) {
      const text = serializeUserPreferences(parseUserPreferences(stored));
      expect(JSON.parse(text)).toEqual({
        theme: 'dark',
        lastOpenProject: '',
        projects: [],
        disableHealthCheck: false,
        disableTrackEvents: false,
        behaviourTracking: { firstTime: true, runTooltipShown: false, firstTimeRecording: true },
      });
      expect(text.split('\n')[1]).toBe('    "theme": "dark",');
    }
  });

  it('keeps stored values and drops keys it does not know', () => {
    const stored = JSON.stringify({ theme: 'light', zoomLevel: 1.2, disableHealthCheck: true, stray: 1 });
    const written = JSON.parse(serializeUserPreferences(parseUserPreferences(stored)));
    expect(written.theme).toBe('light');
    expect(written.zoomLevel).toBe(1.2);
    expect(written.disableHealthCheck).toBe(true);
    expect(written).not.toHaveProperty('stray');
  });
});

describe('project preferences', () => {
  it.each([
    ['/home/ann/projects/shop', '_home_ann_projects_shop.preference'],
    ['C:\\work\\shop', 'C:_work_shop.preference'],
  ])('names the file of %s', (path, name) => {
    expect(projectPreferenceFileName(path)).toBe(name);
  });

  it('fills missing lists so the file tree always gets an expand list', () => {
    const read = parseProjectPreferences(JSON.stringify({ openFiles: 'x', lastActiveFile: '/p/a.web.tc.zelt' }));
    expect(read.openFiles).toEqual([]);
    expect(read.expandPreferences).toEqual([]);
    expect(read.lastActiveFile).toBe('/p/a.web.tc.zelt');
  });
});
