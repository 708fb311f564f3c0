// arguments: count. Whether the canvas draws that many steps.
return document.querySelectorAll('.graph-step').length === arguments[0];
