// The page has mounted and read its start-up state.
return document.getElementById('root')?.dataset.ready === 'true';
