import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { FakeRecorderHost } from '../../test/fakeRecorderHost';
import { MobileRecorderPanel, appNameOf } from './MobileRecorderPanel';
import { RecorderPanel } from './RecorderPanel';
import { installRecorderHost } from './store';

describe('the app name a mobile test case gets', () => {
  it.each([
    ['/apps/Shop.apk', 'Shop'],
    ['C:\\apps\\shop.ipa', 'shop'],
    ['/apps/shop.v2', 'shop.v2'],
  ])('%s gives %s', (path, name) => expect(appNameOf(path)).toBe(name));
});

describe('the mobile recorder view', () => {
  it('records on a device with live steps, shows failures and saves in test/mobile', async () => {
    const host = new FakeRecorderHost();
    installRecorderHost(host);
    const openFile = vi.fn();
    render(<MobileRecorderPanel projectFolder="/p" projectId="p-1" openFile={openFile} />);
    // The mobile view reports no web recorder page view.
    expect(host.pages).toEqual([]);
    fireEvent.change(screen.getByRole('combobox', { name: 'System' }), { target: { value: 'ios' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'App file' }), { target: { value: '/apps/Shop.ipa' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Test' }), { target: { value: 'cart' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Start recording/ })));
    expect(screen.getByRole('status').textContent).toBe('Opening the device…');
    expect(host.spawned[0].args.slice(-2)).toEqual(['mobile=ios', 'appPath=/apps/Shop.ipa']);

    const line = (text: string) => act(() => host.spawned[0].handlers.line(text, 'stdout'));
    line('[[RMQ Mobile Opened]] {"device":"iPhone 15"}');
    line('[[RMQ Mobile State]] {"screen":"Cart","event":{"action":"tap","element":{"locator":"buy","name":"Buy"}}}');
    line('[RECORDER-ERROR] WebDriverAgent restarted');
    expect(screen.getByRole('status').textContent).toBe('Recording');
    expect(screen.getByLabelText('Device').textContent).toBe('Device iPhone 15 · Cart');
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'WebDriverAgent restarted',
      '--Tap on-- {{mobile > Common > Buy}}',
    ]);
    expect(screen.getByText(/go to page\/mobile\/Common.mcomponent.zelt/)).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Stop/ })));
    expect(host.written.map((entry) => entry.text)).toEqual(['stop_recording::_::\n']);
    act(() => host.spawned[0].handlers.close(0));
    expect(screen.getByText('test/mobile/', { exact: false }).textContent).toContain('.mobile.tc.zelt');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save test case' })));
    expect(openFile).toHaveBeenCalledWith('/p/test/mobile/cart.mobile.tc.zelt');
    expect(host.files.get('/p/test/mobile/cart.mobile.tc.zelt')).toContain('>>mobileApp: Shop\n>>mobileOs: ios\n');
  });

  it('records on a device while the web recorder records in a browser', async () => {
    const host = new FakeRecorderHost();
    installRecorderHost(host);
    render(
      <>
        <RecorderPanel projectFolder="/p" projectId="p-1" openFile={() => undefined} />
        <MobileRecorderPanel projectFolder="/p" projectId="p-1" openFile={() => undefined} />
      </>,
    );
    const [web, mobile] = screen.getAllByRole('button', { name: /Start recording/ });
    await act(async () => fireEvent.click(web));
    await act(async () => fireEvent.click(mobile));
    expect(host.spawned.map((child) => child.args.at(-1))).toEqual(['projId=p-1', 'mobile=android']);
    expect(screen.getAllByRole('status').map((status) => status.textContent)).toEqual([
      'Opening the browser…',
      'Opening the device…',
    ]);
  });
});
