// Forgets the events the page has received so far.
window.kestrafin.received.length = 0;
return true;
