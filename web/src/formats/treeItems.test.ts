import { describe, expect, it } from 'vitest';
import { addTreeItems, treeRootId } from './treeItems';

describe('tree items', () => {
  it('flattens each section tree under its own root, keeping the order and the folders', () => {
    const items = addTreeItems({}, 'test', [
      {
        name: 'checkout',
        path: '/p/test/checkout',
        type: 'DIR',
        links: [{ name: 'pay.web.tc.zelt', path: '/p/test/checkout/pay.web.tc.zelt', type: 'WEB_TEST_CASE' }],
      },
      { name: 'closed', path: '/p/test/closed', type: 'DIR' },
      { name: 'b.api.tc.zelt', path: '/p/test/b.api.tc.zelt', type: 'API_TEST_CASE' },
    ]);
    addTreeItems(items, 'page', [{ name: 'home.page.zelt', path: '/p/page/home.page.zelt', type: 'PAGE' }]);

    expect(items[treeRootId('test')].children).toEqual(['/p/test/checkout', '/p/test/closed', '/p/test/b.api.tc.zelt']);
    expect(items[treeRootId('page')].children).toEqual(['/p/page/home.page.zelt']);
    expect(items['/p/test/checkout']).toMatchObject({ isFolder: true, children: ['/p/test/checkout/pay.web.tc.zelt'] });
    // A folder the back end did not open is still a folder, with nothing loaded yet.
    expect(items['/p/test/closed']).toMatchObject({ isFolder: true, children: [] });
    expect(items['/p/test/b.api.tc.zelt']).toMatchObject({ isFolder: false, children: [] });
    expect(Object.keys(items)).toHaveLength(7);
  });
});
