// "entry status" of every entry of the run's results tree.
return [...document.querySelectorAll('.results-tree [data-entry]')].map((e) => `${e.dataset.entry} ${e.dataset.status}`);
