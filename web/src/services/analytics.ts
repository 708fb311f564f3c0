// The product-analytics client (a Segment-compatible collector): loaded only while the user
// shares product usage and a write key is configured; turned off, it stops at once.
import {
  analyticsUser,
  eventProperties,
  type AnalyticsSettings,
  type AnalyticsSource,
  type AnalyticsUser,
  type PageView,
  type TrackedEvent,
} from '../formats/analytics';

/** What the tracker needs of the client library; the real one is loaded on first use. */
export interface AnalyticsClient {
  identify(userId: string, traits: Record<string, unknown>): unknown;
  track(event: string, properties: Record<string, unknown>): unknown;
  page(name: string, properties: Record<string, unknown>): unknown;
}

export type AnalyticsLoader = (settings: AnalyticsSettings) => Promise<AnalyticsClient>;

/** The client library, pointed at the configured collector; it fetches no settings from elsewhere. */
export const loadSegmentClient: AnalyticsLoader = async (settings) => {
  const { AnalyticsBrowser } = await import('@segment/analytics-next');
  const segmentIo = { apiKey: settings.writeKey, apiHost: settings.apiHost, protocol: settings.protocol };
  const [client] = await AnalyticsBrowser.load(
    { writeKey: settings.writeKey, cdnSettings: { integrations: { 'Segment.io': segmentIo } } },
    { integrations: { 'Segment.io': segmentIo }, initialPageview: false, disableClientPersistence: true },
  );
  return client as unknown as AnalyticsClient;
};

export class ProductAnalytics {
  private settings: AnalyticsSettings | null = null;
  private client: Promise<AnalyticsClient | null> | null = null;
  private user: AnalyticsUser | null = null;
  private identified = '';
  private source: Promise<AnalyticsSource> = Promise.resolve({ ideVersion: '', os: '', osVersion: '' });

  constructor(private readonly load: AnalyticsLoader = loadSegmentClient) {}

  /** Follows the setting: null stops sending at once; settings start (or keep) the client. */
  configure(settings: AnalyticsSettings | null): void {
    if (!settings) {
      this.settings = null;
      this.client = null;
      this.identified = '';
      return;
    }
    const same =
      this.settings &&
      this.settings.writeKey === settings.writeKey &&
      this.settings.apiHost === settings.apiHost &&
      this.settings.protocol === settings.protocol;
    this.settings = settings;
    if (same && this.client) return;
    this.identified = '';
    this.client = this.load(settings).catch((error) => {
      console.warn('product analytics are off:', error instanceof Error ? error.message : String(error));
      return null;
    });
  }

  /** The program and system facts every event carries; events wait for them. */
  setSource(source: AnalyticsSource | Promise<AnalyticsSource>): void {
    this.source = Promise.resolve(source);
  }

  setUser(user: Record<string, unknown> | null): void {
    this.user = analyticsUser(user);
  }

  track(event: TrackedEvent, properties?: Record<string, unknown>): void {
    void this.send((client, user, source) => client.track(event, eventProperties(user, source, properties)));
  }

  page(name: PageView): void {
    void this.send((client, user) => client.page(name, { userId: user.userId, email: user.email }));
  }

  private async send(
    deliver: (client: AnalyticsClient, user: AnalyticsUser, source: AnalyticsSource) => unknown,
  ): Promise<void> {
    const user = this.user;
    const pending = this.client;
    if (!user || !pending) return;
    const [client, source] = await Promise.all([pending, this.source]);
    // The setting may have been turned off while the client loaded.
    if (!client || this.client !== pending) return;
    try {
      if (this.identified !== user.userId) {
        this.identified = user.userId;
        await client.identify(user.userId, { email: user.email });
      }
      await deliver(client, user, source);
    } catch (error) {
      console.warn('an analytics event was not sent:', error instanceof Error ? error.message : String(error));
    }
  }
}

export const productAnalytics = new ProductAnalytics();
