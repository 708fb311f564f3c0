// The id of the selected step, or '' when none is.
return document.querySelector('.graph-step.selected')?.dataset.stepId ?? '';
