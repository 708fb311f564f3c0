// The graph has loaded and waits for no answer of the back end.
return document.querySelector('.graph-view')?.dataset.phase === 'ready' && !document.querySelector('.graph-view[data-busy]');
