// The device clouds through the back end: apps listed, uploaded and deleted, devices listed.
// The commands never fail by themselves; their outcome is in the reply, decoded here once:
// lists become items or a BackendError with the provider's problem, upload and delete answer
// '' on success and the failure's text otherwise.
import { invoke } from '../shell/core';
import { readApps, readDevices, type CloudApp, type CloudDevice, type Provider } from '../formats/deviceCloud';
import type { JsonValue } from '../records';
import { BackendError, call } from './errors';

export type { CloudApp, CloudDevice, Provider };

function itemsOf<T>(command: string, list: { items: T[] } | { error: string }): T[] {
  if ('error' in list) throw new BackendError(list.error, -1, command);
  return list.items;
}

function failed(command: string, reply: string) {
  if (reply !== '') throw new BackendError(reply, -1, command);
}

export async function listCloudApps(
  provider: Provider,
  config: JsonValue,
  mobileOs = '',
  appName = '',
): Promise<CloudApp[]> {
  const reply = await call('get_apps_from_device_cloud', () =>
    invoke('get_apps_from_device_cloud', { cloudProvider: provider, config, mobileOs, appName }),
  );
  return itemsOf('get_apps_from_device_cloud', readApps(provider, reply));
}

export async function listCloudDevices(provider: Provider, config: JsonValue, os: string): Promise<CloudDevice[]> {
  const reply = await call('get_devices_from_device_cloud', () =>
    invoke('get_devices_from_device_cloud', { cloudProvider: provider, config, os }),
  );
  return itemsOf('get_devices_from_device_cloud', readDevices(provider, reply));
}

export interface CloudUpload {
  filePath: string;
  mobileOs: string;
  appName: string;
  appVersion: string;
}

export async function uploadCloudApp(provider: Provider, config: JsonValue, upload: CloudUpload): Promise<void> {
  const reply = await call('upload_app_to_device_cloud', () =>
    invoke('upload_app_to_device_cloud', { cloudProvider: provider, config, ...upload }),
  );
  failed('upload_app_to_device_cloud', reply);
}

export async function deleteCloudApp(provider: Provider, config: JsonValue, app: CloudApp): Promise<void> {
  const reply = await call('delete_app_in_device_cloud', () =>
    invoke('delete_app_in_device_cloud', { cloudProvider: provider, config, mobileApp: app.handle as JsonValue }),
  );
  failed('delete_app_in_device_cloud', reply);
}
