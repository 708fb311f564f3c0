// "id|parent|label" of every step drawn by id, a line each, then "source->target" of every edge
// drawn, sorted and joined by commas.
const steps = [...document.querySelectorAll('.graph-step')]
  .map((s) => [Number(s.dataset.stepId), s.dataset.parentId, s.dataset.label])
  .sort((a, b) => a[0] - b[0])
  .map((s) => s.join('|') + '\n')
  .join('');
const edges = [...document.querySelectorAll('[data-testid^="rf__edge-"]')]
  .map((e) => e.dataset.testid.slice('rf__edge-'.length))
  .sort()
  .join(',');
return steps + edges;
