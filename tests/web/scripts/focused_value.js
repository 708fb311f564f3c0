// The value of the focused field, or null.
return document.activeElement?.value ?? null;
