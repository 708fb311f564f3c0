import { describe, expect, it } from 'vitest';
import { designFileKey, fetchDesignFrames, fetchDesignImage, walkDesign, type DesignGet } from './figma';

const file = {
  document: {
    id: '0:0',
    type: 'DOCUMENT',
    children: [
      {
        id: '0:1',
        type: 'CANVAS',
        name: 'Page 1',
        children: [
          {
            id: '1:1',
            type: 'FRAME',
            name: 'Login',
            children: [
              { id: '1:2', type: 'TEXT', name: 'Title' },
              { id: '1:3', type: 'INSTANCE', name: 'Button', children: [{ id: '1:4', type: 'VECTOR' }] },
            ],
          },
          { id: '1:5', type: 'RECTANGLE', name: 'Backdrop' },
          { id: '1:6', type: 'SECTION', name: 'Checkout', children: [{ id: '1:7', type: 'GROUP', name: 'Cart' }] },
        ],
      },
    ],
  },
};

function designTool(status = 200, body: unknown = file) {
  const asked: { url: string; headers: Record<string, string> }[] = [];
  const get: DesignGet = async (url, headers) => {
    asked.push({ url, headers });
    if (url.includes('/images/'))
      return { status: 200, body: JSON.stringify({ images: { '1:1': 'https://img.test/1.png' } }) };
    return { status, body: JSON.stringify(body) };
  };
  return { get, asked };
}

describe('design import', () => {
  it('keeps frames, sections, groups and instances with their kept children, looking through pages', () => {
    expect(walkDesign(file.document.children)).toEqual([
      {
        name: 'Login',
        id: '1:1',
        index: 0,
        type: 'FRAME',
        figmaFileConfigs: [{ name: 'Button', id: '1:3', index: 1, type: 'INSTANCE', figmaFileConfigs: [] }],
      },
      {
        name: 'Checkout',
        id: '1:6',
        index: 2,
        type: 'SECTION',
        figmaFileConfigs: [{ name: 'Cart', id: '1:7', index: 0, type: 'GROUP', figmaFileConfigs: [] }],
      },
    ]);
    expect(walkDesign(undefined)).toEqual([]);
  });

  it('asks for the file (and the chosen nodes) with the connection token, and the first image', async () => {
    const tool = designTool();
    const frames = await fetchDesignFrames(tool.get, 'http://127.0.0.1:9/v1', 'fig-1', 'AbC123', ['1:1', '1:6']);
    expect(frames.map((frame) => frame.name)).toEqual(['Login', 'Checkout']);
    expect(await fetchDesignImage(tool.get, 'http://127.0.0.1:9/v1/', 'fig-1', 'AbC123', '1:1')).toBe(
      'https://img.test/1.png',
    );
    expect(tool.asked.map((request) => request.url)).toEqual([
      'http://127.0.0.1:9/v1/files/AbC123?ids=1%3A1%2C1%3A6',
      'http://127.0.0.1:9/v1/images/AbC123?ids=1%3A1',
    ]);
    expect(tool.asked[0].headers).toEqual({ Authorization: 'Bearer fig-1' });
  });

  it('fails with the tool own error text', async () => {
    const tool = designTool(403, { status: 403, err: 'Invalid token' });
    await expect(fetchDesignFrames(tool.get, 'http://127.0.0.1:9/v1/', 'bad', 'AbC123')).rejects.toThrow(
      'Invalid token',
    );
    expect(designFileKey('https://www.figma.com/design/AbC123/Shop?node-id=1-1')).toBe('AbC123');
    expect(designFileKey(' AbC123 ')).toBe('AbC123');
  });
});
