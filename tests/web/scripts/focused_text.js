// The text of the focused element.
return document.activeElement?.textContent ?? null;
