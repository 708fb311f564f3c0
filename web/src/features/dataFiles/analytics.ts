// Where the data-file screens report what the user did; the product-analytics client plugs in
// here (setDataTracker). Until then nothing is sent.
import { TRACKED_EVENTS } from '../../formats/analytics';
export type DataTracker = (event: string, properties?: Record<string, unknown>) => void;

let tracker: DataTracker = () => undefined;

export function setDataTracker(track: DataTracker): void {
  tracker = track;
}

export const DATA_EVENTS = {
  createdEnvironment: TRACKED_EVENTS.createdEnvironment,
  testDataSelected: TRACKED_EVENTS.testDataSelected,
  updatedLocatorPreference: TRACKED_EVENTS.locatorPreference,
} as const;

export function track(event: string, properties?: Record<string, unknown>): void {
  tracker(event, properties);
}
