// The events the page has received, in order: {event, payload} each.
return window.kestrafin.received;
