// Asynchronous; arguments: folder, delay in ms. Watches the folder, keeping each batch of changes
// in window.watchBatches: 'watching', or the error.
const [folder, delayMs, done] = arguments;
window.watchBatches = [];
window.kestrafin.fswatch.watch(folder, (batch) => window.watchBatches.push(batch), { delayMs }).then(
  () => done('watching'),
  (error) => done(String(error)),
);
