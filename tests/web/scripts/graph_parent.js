// arguments: step id. The id of the step's parent as drawn.
return document.querySelector(`.graph-step[data-step-id="${arguments[0]}"]`)?.dataset.parentId ?? null;
