// What the device clouds answer, as the interface shows it. The back end hands over the
// provider's own text (`data`) or its failure (`error`); the text is parsed here once more and
// read per provider. A provider can report a problem inside a successful answer
// (BrowserStack's {"message": ...}, pCloudy's {"result": {"error": ...}}): that is an error too.

export type Provider = 'BrowserStack' | 'PCloudy';

export interface CloudApp {
  /** The provider's id of the app (BrowserStack) or its stored file name (pCloudy). */
  id: string;
  name: string;
  version: string;
  uploadedAt: string;
  /** What the delete command reads: `vendorData.id` (BrowserStack) or `fileName` (pCloudy). */
  handle: { vendorData?: Record<string, unknown>; fileName?: string };
}

export interface CloudDevice {
  name: string;
  os: string;
  osVersion: string;
  available: boolean;
}

export type CloudList<T> = { items: T[] } | { error: string };

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');

/** The provider's text as JSON, or the problem it reports. */
function parsed(data: string): { value: unknown } | { error: string } {
  if (data.trim() === '') return { value: [] };
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return { error: `The device cloud answered something that is not JSON: ${data.slice(0, 200)}` };
  }
  if (isObject(value)) {
    const result = isObject(value.result) ? value.result : undefined;
    const problem = text(result?.error) || (Array.isArray(value) ? '' : text(value.error) || text(value.message));
    if (problem) return { error: problem };
  }
  return { value };
}

/** Apps of a list reply. BrowserStack says "No results found" for an empty list; that is no error. */
export function readApps(provider: Provider, reply: { data?: string; error?: string }): CloudList<CloudApp> {
  if (typeof reply.error === 'string') return { error: reply.error };
  const answer = parsed(reply.data ?? '');
  if ('error' in answer) {
    return /no results found/i.test(answer.error) ? { items: [] } : answer;
  }
  if (provider === 'BrowserStack') {
    const apps = Array.isArray(answer.value) ? answer.value.filter(isObject) : [];
    return {
      items: apps.map((app) => ({
        id: text(app.app_id),
        name: text(app.app_name),
        version: text(app.app_version),
        uploadedAt: text(app.uploaded_at),
        handle: { vendorData: { ...app, id: text(app.app_id) } },
      })),
    };
  }
  const result = isObject(answer.value) && isObject(answer.value.result) ? answer.value.result : {};
  const files = Array.isArray(result.files) ? result.files.filter(isObject) : [];
  return {
    items: files.map((file) => {
      const fileName = text(file.file);
      // Uploads are named <app>__v__<version>.<extension>.
      const [name, rest = ''] = fileName.split('__v__');
      return {
        id: fileName,
        name,
        version: rest.replace(/\.[^.]*$/, ''),
        uploadedAt: text(file.time),
        handle: { fileName },
      };
    }),
  };
}

/** Devices of a list reply. */
export function readDevices(provider: Provider, reply: { data?: string; error?: string }): CloudList<CloudDevice> {
  if (typeof reply.error === 'string') return { error: reply.error };
  const answer = parsed(reply.data ?? '');
  if ('error' in answer) return answer;
  if (provider === 'BrowserStack') {
    const devices = Array.isArray(answer.value) ? answer.value.filter(isObject) : [];
    return {
      items: devices.map((device) => ({
        name: text(device.device),
        os: text(device.os).toLowerCase(),
        osVersion: text(device.os_version),
        available: device.realMobile !== false,
      })),
    };
  }
  const result = isObject(answer.value) && isObject(answer.value.result) ? answer.value.result : {};
  const models = Array.isArray(result.models) ? result.models.filter(isObject) : [];
  return {
    items: models.map((model) => ({
      name: [text(model.manufacturer), text(model.display_name) || text(model.model)].filter(Boolean).join(' '),
      os: text(model.platform).toLowerCase(),
      osVersion: text(model.version),
      available: model.available !== false,
    })),
  };
}

/** Devices of one system, by name. */
export function devicesFor(devices: CloudDevice[], os: string): CloudDevice[] {
  return devices
    .filter((device) => os === '' || device.os === os)
    .sort((a, b) => a.name.localeCompare(b.name) || a.osVersion.localeCompare(b.osVersion));
}
