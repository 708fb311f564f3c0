// arguments: count. Whether the canvas draws that many edges.
return document.querySelectorAll('[data-testid^="rf__edge-"]').length === arguments[0];
