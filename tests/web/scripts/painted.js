// Asynchronous. Returns once the page has painted what the document holds.
requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));
